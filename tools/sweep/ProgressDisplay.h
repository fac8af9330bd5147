#pragma once

#include <cstddef>

#include "sweep/SweepProgress.h"

// The progress line of a sweep on the standard error stream, rewritten in place about twice a
// second; only when that stream is a terminal.
class ProgressDisplay {
 public:
  explicit ProgressDisplay(const SweepProgress& progress);

  void show(std::size_t running);
  // Leaves the last state on its line.
  void close() const;

 private:
  const SweepProgress& progress_;
  bool shown_;
  SweepProgress::Clock::time_point last_{};
};
