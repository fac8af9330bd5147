#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

// What a runner's manifest (run.json in its folder) says about the run: how it ended, how many
// iterations it ran, which iterations its files record, its warning count and its event counts.
// Runners before the manifest wrote none: read() then has no value and callers fall back on the
// result files.
class RunRecord {
 public:
  struct Events {
    long fired = 0;
    long refused = 0;
  };

  static constexpr const char* kFileName = "run.json";

  // No value when the folder has no readable run.json.
  static std::optional<RunRecord> read(const std::filesystem::path& folder);

  std::string status;  // running, completed, interrupted, failed, no_declaration
  std::string reason;
  long iterations = -1;
  long recordedEvery = 1;
  long recordedLast = -1;  // -1: not given
  long warnings = -1;      // -1: not given
  std::string firstWarning;  // empty when none or not given
  std::map<std::string, Events> events;  // by kind, script and random triggers together
};
