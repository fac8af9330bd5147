#pragma once

#include <optional>
#include <string>
#include <vector>

// A resumption asked for from Python: the folder, the growth step's threads, strict mode (none:
// the run's own) and whether SIGINT stops the run after its iteration in progress.
struct ResumeRequest {
  std::string folder;
  std::optional<int> threads;
  std::optional<bool> strict;
  bool stopOnInterrupt = false;
};

// How a resumed run ended.
struct ResumedRun {
  std::string status;  // in RunReport::statusText's words
  std::string error;   // why it failed; empty otherwise
  std::string reason;  // one sentence on why it stopped
  std::vector<std::string> problems;
  std::vector<std::string> unwritableFiles;  // run.json among them when it could not be written
  bool interruptRequested = false;           // SIGINT came while it went on
};

// Goes on with the run of the request's folder from its checkpoint.mcp, as `microcosm --resume`
// does, in that folder, and rewrites its run.json when the run ends as the runner does. Throws
// CheckpointError, with nothing in the folder changed, for a checkpoint it refuses (or one it
// cannot read).
ResumedRun resumeRun(const ResumeRequest& request);
