#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sweep/RunFolder.h"
#include "sweep/SummaryTable.h"
#include "sweep/SweepPlan.h"

// How the runs of a sweep are run: where, by which runner, with which options.
struct SweepSettings {
  std::filesystem::path directory;  // absolute
  std::string runner;                 // path of the plain runner
  std::optional<unsigned> threads;    // passed on only when the runner has --threads
  std::optional<std::filesystem::path> plugins;
};

// A sweep in its folder DIR: DIR/<run>/ per run and DIR/summary.csv. A run is complete when its
// folder holds its marker; complete runs are never run again, so the same sweep resumes.
class Sweep {
 public:
  Sweep(SweepPlan plan, SweepSettings settings);

  const SweepPlan& plan() const { return plan_; }
  // The runs still to run, in order. Throws std::runtime_error when DIR holds complete runs of
  // other scripts (another sweep): nothing of it is overwritten.
  std::vector<std::size_t> pendingRuns() const;
  // Prepares the run's folder and starts its runner; -1 when it could not start (recorded).
  pid_t start(std::size_t run) const;
  // Records how the run's runner ended, unless the sweep stopped it; whether the run is ok.
  bool finish(std::size_t run, int waitStatus, double seconds, bool stopped) const;
  // Whether the run is complete and, if so, ok.
  std::optional<bool> completed(std::size_t run) const;
  // Every complete run, in plan order.
  SummaryTable summary() const;
  // Writes DIR/summary.csv (through a temporary file, so a reader never sees half of it).
  void writeSummary(const SummaryTable& table) const;

 private:
  RunFolder folder(std::size_t run) const;

  SweepPlan plan_;
  SweepSettings settings_;
};
