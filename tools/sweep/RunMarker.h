#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "control/RunReport.h"

// The record that a run ended: written last into the run's folder, after all its result files,
// so a run stopped at any point has none and is run again by a resumed sweep. A run whose end
// says nothing about its script (killed by a signal, the memory limit, a lost exit status, a
// runner stopped from outside) is marked for retry: a resumed sweep runs it again, from its
// checkpoint when it has one. A deterministic failure (the script's own error) is kept.
class RunMarker {
 public:
  static constexpr const char* kFileName = "run.done";

  // How the run ended, in run.json's words (RunReport::statusText): completed, interrupted,
  // failed, stopped_on_warning or no_declaration.
  std::string outcome = RunReport::statusText(RunReport::Outcome::kFailed);
  std::optional<long> warnings;  // the problem lines the run wrote; none when not known
  bool retry = false;
  double seconds = 0;
  std::string ranBy;  // "host" or "host rank n" under MPI
  std::string error;  // why the run failed; empty when it completed

  bool completed() const;
  // The summary's word for the outcome: ok, warnings, failed or interrupted.
  std::string summaryStatus() const;

  // Written to a temporary file first and renamed, so a marker is never seen half written.
  void write(const std::filesystem::path& folder) const;
  // No value when the folder holds no complete marker. Reads the markers of earlier versions,
  // which name the summary's word (status=ok, warnings, failed or interrupted), too.
  static std::optional<RunMarker> read(const std::filesystem::path& folder);
};
