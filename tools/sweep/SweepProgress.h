#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// Counts of a sweep for its progress line: runs done (before and now), failed, running, and
// the time left, estimated from the runs finished since the sweep started.
class SweepProgress {
 public:
  using Clock = std::chrono::steady_clock;

  SweepProgress(std::size_t total, std::size_t doneBefore, std::size_t failedBefore,
                Clock::time_point start = Clock::now());

  void finished(bool ok) { ++doneNow_, failed_ += ok ? 0 : 1; }
  std::size_t doneNow() const { return doneNow_; }
  // "7/12 runs done, 1 failed, 2 running, about 1m05s left".
  std::string line(std::size_t running, Clock::time_point now = Clock::now()) const;

 private:
  std::size_t total_;
  std::size_t doneBefore_;
  std::size_t doneNow_ = 0;
  std::size_t failed_;
  Clock::time_point start_;
};
