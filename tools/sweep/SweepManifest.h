#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The sweep's record of itself (DIR/sweep.json): the program and its version, the command line,
// the script, the runner and the options handed to it, the axes, the cases (when given: one
// entry per case key, its values in case order), the seeds, and for every session
// that ran in DIR when it started and the ranks and hosts it used. A sweep resumed in DIR must
// be the same program version with the same runner options, or results of two kinds would mix.
class SweepManifest {
 public:
  struct Axis {
    std::string key;
    std::vector<std::string> values;
  };
  struct Session {
    std::string started;  // UTC, ISO 8601
    int ranks = 1;
    std::vector<std::string> hosts;  // one per rank
  };

  static constexpr const char* kFileName = "sweep.json";

  // No value when DIR holds no readable sweep.json. Throws std::runtime_error when it holds one
  // that cannot be read.
  static std::optional<SweepManifest> read(const std::filesystem::path& directory);
  // Written through a temporary file, so a reader never sees half of it.
  void write(const std::filesystem::path& directory) const;
  // Why a sweep described by `now` must not resume this one; empty when it may.
  std::string conflictWith(const SweepManifest& now) const;

  // The current time as "2026-12-12T20:30:00Z".
  static std::string timeNow();

  std::string version;
  std::vector<std::string> commandLine;
  std::string script;
  std::string runner;
  std::vector<std::string> runnerOptions;
  std::vector<Axis> axes;
  std::vector<Axis> cases;
  std::vector<std::string> seeds;
  std::vector<Session> sessions;
};
