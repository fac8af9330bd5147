#pragma once

#include <signal.h>

#include "control/MiraProcessor.h"

// While a run of the Python package goes on: Python's own SIGINT handler only notes the signal
// for the interpreter, which waits for the run, so SIGINT sets the run's interrupt flag instead
// and the run stops after its iteration in progress. One run per process.
class InterruptScope {
 public:
  // Clears the flag; takes over SIGINT when `active` (the main thread with Python's handler).
  explicit InterruptScope(bool active);
  // Gives SIGINT back to the handler it had.
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

  // The flag the run watches.
  static const MiraProcessor::InterruptFlag& flag();
  // Whether SIGINT came while the scope was active.
  static bool requested();

 private:
  bool active_;
  struct sigaction previous_ {};
};
