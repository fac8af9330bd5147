#pragma once

#include <optional>
#include <string>

// Goes on with the run of `folder` from its checkpoint.mcp, as `microcosm --resume` does, in
// that folder and with `threads` for the growth step. Returns "" when the run completed, else
// why it stopped; throws CheckpointError, with nothing in the folder changed, for a checkpoint
// it refuses (or one it cannot read).
std::string resumeRun(const std::string& folder, std::optional<int> threads);
