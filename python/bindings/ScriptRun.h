#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RecordingProcessor.h"

// One run of a script for the Python package: its files in its own folder, from the default
// parameters unless asked to inherit the previous run's, on a fresh processor. Whatever ends the
// run early is kept as its error; what the run recorded until then stays readable.
class ScriptRun {
 public:
  struct Request {
    std::optional<std::string> scriptFile;  // read as the runner reads it; else `lines`
    std::vector<std::string> lines;
    std::string workdir;
    std::optional<unsigned int> seed;
    std::optional<int> threads;
    bool inheritSettings = false;
    bool strict = false;           // stop at the first problem line
    bool stopOnInterrupt = false;  // SIGINT stops the run after the iteration in progress
  };

  explicit ScriptRun(Request request) : request_(std::move(request)) {}

  // Held for the whole of a run: the parameters and the registries belong to the process.
  static std::mutex& processLock();

  // Never throws.
  void execute();

  // Null when the run failed before its processor existed.
  const RecordingProcessor* processor() const { return processor_.get(); }
  // Empty when the run completed.
  const std::string& error() const { return error_; }
  // How the run ended, in RunReport::statusText's words.
  std::string status() const;
  // Whether SIGINT came while the run went on (stopping it, unless it came too late to).
  bool interruptRequested() const { return interruptRequested_; }

 private:
  void prepareParameters() const;
  std::unique_ptr<RecordingProcessor> constructQuietly() const;
  void runScript();

  Request request_;
  std::unique_ptr<RecordingProcessor> processor_;
  std::string error_;
  bool interruptRequested_ = false;
};
