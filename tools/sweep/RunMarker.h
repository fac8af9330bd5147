#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The record that a run ended: written last into the run's folder, after all its result files,
// so a run stopped at any point has none and is run again by a resumed sweep. A run whose end
// says nothing about its script (killed by a signal, the memory limit, a lost exit status, a
// runner stopped from outside) is marked for retry: a resumed sweep runs it again, from its
// checkpoint when it has one. A deterministic failure (the script's own error) is kept.
class RunMarker {
 public:
  static constexpr const char* kFileName = "run.done";

  std::string status = "failed";  // ok, warnings, failed or interrupted
  bool retry = false;
  double seconds = 0;
  std::string ranBy;  // "host" or "host rank n" under MPI
  std::string error;  // why the run failed; empty when it completed

  bool completed() const { return status == "ok" || status == "warnings"; }

  // Written to a temporary file first and renamed, so a marker is never seen half written.
  void write(const std::filesystem::path& folder) const;
  // No value when the folder holds no complete marker.
  static std::optional<RunMarker> read(const std::filesystem::path& folder);
};
