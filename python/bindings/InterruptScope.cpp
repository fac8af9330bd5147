/*
 * A process-wide atomic flag holds the number of the signal that asked for a stop. The scope
 * clears it, and while active routes SIGINT into it, so the run can poll flag() and the caller can
 * read requested() afterwards.
 */
#include "InterruptScope.h"

namespace {

// The signal that asked the run in progress to stop, or 0.
MiraProcessor::InterruptFlag stopRequest{0};

extern "C" void onInterrupt(int signal) { stopRequest.store(signal); }

}  // namespace

InterruptScope::InterruptScope(bool active) : active_(active) {
  // The flag is cleared even when inactive, so a signal left over from an earlier run is never
  // reported.
  stopRequest.store(0);
  if (!active_) return;
  struct sigaction interrupt {};
  interrupt.sa_handler = onInterrupt;
  sigemptyset(&interrupt.sa_mask);
  sigaction(SIGINT, &interrupt, &previous_);
}

InterruptScope::~InterruptScope() {
  if (active_) sigaction(SIGINT, &previous_, nullptr);
}

const MiraProcessor::InterruptFlag& InterruptScope::flag() { return stopRequest; }

bool InterruptScope::requested() { return stopRequest.load() != 0; }
