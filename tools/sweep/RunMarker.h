#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The record that a run is complete: written last into the run's folder, after all its result
// files, so a run stopped at any point has none and is run again by a resumed sweep.
class RunMarker {
 public:
  static constexpr const char* kFileName = "run.done";

  bool ok = false;
  double seconds = 0;
  std::string error;  // why the run failed; empty when ok

  // Written to a temporary file first and renamed, so a marker is never seen half written.
  void write(const std::filesystem::path& folder) const;
  // No value when the folder holds no complete marker.
  static std::optional<RunMarker> read(const std::filesystem::path& folder);
};
