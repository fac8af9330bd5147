/*
 * Writes the sweep's progress line to stderr only when it is a terminal, at most once per 500 ms;
 * last_ starts at the clock's epoch so the first call shows.
 */
#include "sweep/ProgressDisplay.h"

#include <unistd.h>

#include <cstdio>

ProgressDisplay::ProgressDisplay(const SweepProgress& progress)
    : progress_(progress), shown_(isatty(fileno(stderr))) {}

void ProgressDisplay::show(std::size_t running) {
  const SweepProgress::Clock::time_point now = SweepProgress::Clock::now();
  if (!shown_ || now - last_ < std::chrono::milliseconds(500)) return;
  last_ = now;
  // "\033[K" clears what a longer line left.
  std::fprintf(stderr, "\r%s\033[K", progress_.line(running, now).c_str());
  std::fflush(stderr);
}

void ProgressDisplay::close() const {
  if (shown_) std::fprintf(stderr, "\r%s\033[K\n", progress_.line(0).c_str());
}
