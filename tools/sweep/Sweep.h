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
  std::vector<std::string> runnerOptions;  // handed to every run (--every 10, --strict, ...)
  bool runnerResumes = false;              // the runner continues from checkpoints (--resume)
  bool runnerChecks = false;               // the runner checks scripts (--check)
  // Runs of another script or plan in DIR start again from the beginning (--force) instead of
  // refusing the sweep.
  bool restartOtherRuns = false;
  OutcomeRules outcomes;
  std::string ranBy;  // this host, and the rank under MPI
};

// A sweep in its folder DIR: DIR/<run>/ per run, DIR/summary.csv and DIR/populations.csv. A run
// is done when its folder holds its marker, unless the marker asks for a retry; done runs are
// never run again, so the same sweep resumes. The sweep deletes only folders it made.
class Sweep {
 public:
  Sweep(SweepPlan plan, SweepSettings settings);

  const SweepPlan& plan() const { return plan_; }
  const SweepSettings& settings() const { return settings_; }
  // The runs still to run, in order. Throws std::runtime_error when DIR holds run folders the
  // sweep did not make, or runs of another script or plan (another sweep, or the script edited
  // since) that would be kept or go on from their checkpoints, unless restartOtherRuns: nothing
  // of them is overwritten.
  std::vector<std::size_t> pendingRuns() const;
  // Prepares the run's folder and starts its runner (continuing from the run's checkpoint when
  // it stopped part way); -1 when it could not start (recorded).
  pid_t start(std::size_t run) const;
  // Records how the run's runner ended, unless the sweep stopped it. A record that cannot be
  // written is said on standard error; the run then has none, as completed() tells.
  void finish(std::size_t run, int waitStatus, double seconds, bool stopped) const;
  // Whether the run has ended and, if so, completed; none when it has no record.
  std::optional<bool> completed(std::size_t run) const;
  // Every ended run, in plan order.
  SummaryTable summary() const;
  // Writes DIR/summary.csv and DIR/populations.csv (each through a temporary file, so a reader
  // never sees half of it).
  void writeSummary(const SummaryTable& table) const;

 private:
  RunFolder folder(std::size_t run) const;
  RunIdentity identity(std::size_t run) const;
  void recordFailure(std::size_t run, const std::string& reason) const;
  double minimalSize(std::size_t run) const;
  void writePopulations() const;

  SweepPlan plan_;
  SweepSettings settings_;
};
