/*
 * Formats a one-line progress report, with an estimate of the time left.
 */
#include "sweep/SweepProgress.h"

#include <cstdio>

SweepProgress::SweepProgress(std::size_t total, std::size_t doneBefore, std::size_t failedBefore,
                             Clock::time_point start)
    : total_(total), doneBefore_(doneBefore), failed_(failedBefore), start_(start) {}

std::string SweepProgress::line(std::size_t running, Clock::time_point now) const {
  std::string text = std::to_string(doneBefore_ + doneNow_) + "/" + std::to_string(total_) +
                     " runs done, " + std::to_string(failed_) + " failed, " +
                     std::to_string(running) + " running";
  const std::size_t left = total_ - doneBefore_ - doneNow_;
  if (doneNow_ == 0 || left == 0) return text;
  // The estimate counts only runs finished since start_: 4 done in 600 s with 6 left gives 600 / 4
  // * 6 = 900 s, shown as 15m00s. Adding 0.5 before truncating rounds to the nearest second.
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // The rate seen so far already includes the runs that ran side by side.
  const long seconds = static_cast<long>(elapsed / doneNow_ * left + 0.5);
  char estimate[64];
  std::snprintf(estimate, sizeof estimate, ", about %ldm%02lds left", seconds / 60, seconds % 60);
  return text + estimate;
}
