#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sweep/RunMarker.h"
#include "sweep/SummaryTable.h"

// The folder of one run of a sweep: the variant's script, the runner's result files, its
// standard output and error, and the marker written when the run is complete.
class RunFolder {
 public:
  static constexpr const char* kScript = "script.txt";
  static constexpr const char* kOutput = "stdout.txt";
  static constexpr const char* kErrors = "stderr.txt";

  explicit RunFolder(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }
  std::optional<RunMarker> marker() const { return RunMarker::read(path_); }
  // Whether the folder holds a complete run of a script other than `script`.
  bool holdsOtherRun(const std::vector<std::string>& script) const;
  // Empties the folder of an incomplete run, writes the script and links the plug-in folder
  // (plugin/ below the sweep's working directory) when there is one.
  void prepare(const std::vector<std::string>& script,
               const std::optional<std::filesystem::path>& plugins) const;
  // Records how the runner ended: ok when it exited with 0 and left readable results; else
  // failed with the reason (its exit status and the last line of its error stream).
  RunMarker record(int waitStatus, double seconds) const;
  // Records a run whose runner could not be started.
  void recordFailure(const std::string& reason) const;
  // The summary row of the complete run (variant, seed and values are the caller's).
  SummaryRow row(const RunMarker& marker) const;

 private:
  std::string lastErrorLine() const;

  std::filesystem::path path_;
};
