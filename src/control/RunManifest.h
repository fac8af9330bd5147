#pragma once

#include <string>
#include <vector>

#include "MicrocosmExport.h"
#include "control/RunRecords.h"
#include "control/RunReport.h"

class MiraProcessorTextOut;

// run.json: what a result folder is the result of. The runner writes it when the run starts
// (status "running") and again when it ends: program and version, the script's path and
// SHA-256, the run's options, the seed, the start and end times (UTC), the outcome, how many
// iterations ran and which of them the files record, the warning count, the result files
// written, the events by kind (scripted and random, fired and refused) and the exact sizes at the
// iterations asked for. docs/guide.md describes every field.
class MICROCOSM_EXPORT RunManifest {
 public:
  // The runner's options as given on its command line.
  struct Options {
    long every = 1;
    int threads = 0;
    bool noSpectra = false;
    bool stopWhenExtinct = false;
    bool strict = false;
    long checkpointEvery = 0;
    std::vector<long> sizesAt;
    long invasionWindow = RunRecords::kDefaultInvasionWindow;
  };

  // Reads the script to take its digest; an unreadable script has none (null).
  RunManifest(std::string scriptPath, Options options);

  void setOptions(const Options& options) { options_ = options; }
  // Notes the start time; the outcome is "running" until finish().
  void start();
  // Takes the outcome, seed and warnings from the report, `iterations` from the processor,
  // the files the run wrote, and the end time.
  void finish(const RunReport& report, long iterations, std::vector<std::string> files);
  // The same from `run` once it has ended, its options (optionsOf) and the sizes its records
  // kept at the asked iterations included: a resumed run records with the options it went on
  // with.
  void finish(const MiraProcessorTextOut& run);

  // The options of `run` as run.json gives them: its output options, strict mode, checkpoint
  // interval, the iterations whose sizes its records keep and its invasion window, and the
  // process's thread count.
  static Options optionsOf(const MiraProcessorTextOut& run);
  // The result files `run` wrote, run.json apart, in the order of the guide's table.
  static std::vector<std::string> filesWritten(const MiraProcessorTextOut& run);

  // Says in the run.json file `path` that `run`, continued from its checkpoint, is going again
  // with the options it goes on with (best effort: the end decides).
  void restart(const MiraProcessorTextOut& run, const std::string& path);

  std::string json() const;
  // Writes json() to `path` whole or not at all; false when it could not be written.
  bool write(const std::string& path) const;

  // `text` as a JSON string: quotes, backslashes and control characters escaped, UTF-8 kept,
  // bytes that are not UTF-8 replaced by U+FFFD.
  static std::string quoted(const std::string& text);
  // The current time as 2026-12-12T20:30:00Z.
  static std::string utcNow();

 private:
  std::string outcomeJson() const;
  std::string recordedJson() const;
  std::string seedJson() const;
  std::string eventsJson() const;
  std::string optionsJson() const;
  std::string sizesAtJson() const;

  std::string scriptPath_;
  std::string scriptDigest_;  // empty when the script could not be read
  Options options_;
  std::string started_;
  std::string ended_;  // empty while running
  bool finished_ = false;
  RunReport report_;
  long iterations_ = 0;
  std::vector<std::string> files_;
  std::vector<RunRecords::Sizes> sizesAt_;  // empty while running
};
