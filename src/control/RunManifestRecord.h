#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MicrocosmExport.h"

// What a run folder's run.json (RunManifest) says about the run: how it ended, how many
// iterations it ran, which iterations its files record, its warning count, its event counts and
// the sizes it recorded at requested iterations.
// A JSON null, like a missing field, is an absent value, never the text "null". Runners before
// the manifest wrote none: read() then has no value and callers fall back on the result files.
class MICROCOSM_EXPORT RunManifestRecord {
 public:
  struct Events {
    long fired = 0;
    long refused = 0;
  };
  // The exact sizes of the populations at the end of one iteration the run was asked for.
  struct SizesAt {
    long iteration = 0;
    std::vector<double> sizes;  // P1, P2, ...
  };

  static constexpr const char* kFileName = "run.json";

  // No value when the folder has no readable run.json.
  static std::optional<RunManifestRecord> read(const std::filesystem::path& folder);

  // Whether the runner wrote the run's end: no outcome "running" and no null end time (a file
  // without either is taken as final).
  // Until then (the run goes on, or was killed) the manifest holds the counts of the start, and
  // the files grow.
  bool ended() const;

  std::string status;  // RunReport::statusText's words; empty when not given
  std::string reason;
  bool endTimeNull = false;  // run.json's "ended" is null: the run has not ended
  std::optional<long> iterations;
  std::optional<long> recordedEvery;
  std::optional<long> recordedLast;  // none while not known: every whole line recorded counts
  std::optional<long> warnings;
  std::string firstWarning;  // empty when none or not given
  std::map<std::string, Events> events;  // by kind, script and random triggers together
  std::vector<SizesAt> sizesAt;          // none from a runner that records no sizes_at
};
