#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "control/RunManifestRecord.h"
#include "sweep/RunMarker.h"
#include "sweep/RunResult.h"
#include "sweep/SummaryTable.h"

// What a run folder is prepared for: the run's script and its variant's values ("KEY=VALUE",
// one per varied key). A run goes on in its folder only when both are unchanged.
struct RunIdentity {
  std::vector<std::string> script;
  std::vector<std::string> values;
};

// How the outcome columns of a run are computed from its records.
struct OutcomeRules {
  long every = 1;          // the recording interval asked of the runner (when it wrote no manifest)
  long window = -1;        // the final window in iterations; -1: a tenth of the run, at least 1
  double tolerance = 1e-3; // the largest relative change of a settled population
  std::vector<long> sizesAt;  // the iterations whose sizes the runs record (--sizes-at)
};

// The folder of one run of a sweep: the sweep's mark that it made the folder, the variant's
// script, the runner's result files, its standard output and error, and the marker written when
// the run ended.
class RunFolder {
 public:
  static constexpr const char* kScript = "script.txt";
  static constexpr const char* kOutput = "stdout.txt";
  static constexpr const char* kErrors = "stderr.txt";
  static constexpr const char* kOwner = ".microcosm-sweep";
  static constexpr const char* kCheckpoint = "checkpoint.mcp";

  explicit RunFolder(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }
  std::optional<RunMarker> marker() const { return RunMarker::read(path_); }
  // Whether the folder exists without the sweep's mark: it is someone else's and never deleted.
  bool foreign() const;
  // Whether the folder was prepared for `run`: the identity recorded then is the same, or, in a
  // folder of an earlier version, which recorded none, the script.
  bool preparedFor(const RunIdentity& run) const;
  // Whether the run stopped part way (interrupted, or ended for a retry) with a checkpoint to
  // continue from.
  bool resumable() const;
  // Empties the folder of an earlier attempt, marks it as the sweep's with the run's identity
  // (the script's SHA-256 and the variant's values), writes the script and links the plug-in
  // folder (plugin/ below the sweep's working directory) when there is one.
  void prepare(const RunIdentity& run, const std::optional<std::filesystem::path>& plugins) const;
  // Records how the runner ended (see RunMarker for what is retried).
  RunMarker record(int waitStatus, double seconds, const std::string& ranBy, long every) const;
  // Records a run whose runner could not be started.
  void recordFailure(const std::string& reason, const std::string& ranBy) const;
  // The summary row of an ended run (variant, seed and values are the caller's).
  SummaryRow row(const RunMarker& marker, const OutcomeRules& rules, double minimalSize) const;
  // The problem lines of the run's log.txt, in order.
  std::vector<std::string> problemLines() const;

 private:
  std::string lastErrorLine() const;
  void addOutcomes(SummaryRow& row, const OutcomeRules& rules, double minimalSize) const;
  void addPopulations(SummaryRow& row, const RunResult& result, const OutcomeRules& rules,
                      double minimalSize) const;
  struct Warnings {
    std::optional<long> count;
    std::string first;
  };
  Warnings warningsOf(const std::optional<RunManifestRecord>& record, bool completed) const;
  void addWarnings(SummaryRow& row, const std::optional<RunManifestRecord>& record, bool completed) const;

  std::filesystem::path path_;
};
