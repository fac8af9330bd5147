#include "control/AdaptiveThreadCount.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <limits>

AdaptiveThreadCount::AdaptiveThreadCount(Tuning tuning)
    : tuning_(tuning),
      threads_(std::numeric_limits<int>::max()),
      fallback_(tuning.firstFallback),
      warmUpLeft_(tuning.warmUpRegions) {}

int AdaptiveThreadCount::threadsFor(int allowed, const FreeCores& freeCores) {
  if (allowed < 2 || serialLeft_ > 0) return 1;
  int threads = std::min(threads_, allowed);
  if (!worthwhile_ && freeCores) threads = std::min(threads, freeCores());
  if (threads >= 2) return threads;
  // A glance at the run queue can catch a thread that is about to sleep: unlike a region that
  // waited, a refusal does not lengthen the fallbacks.
  worthwhile_ = false;
  sinceRenewal_ = 0;
  serialLeft_ = tuning_.firstFallback;
  return 1;
}

void AdaptiveThreadCount::record(int threads, double work, double seconds) {
  if (!(work > 0) || !(seconds >= 0)) return;
  const double cost = seconds / work;
  if (threads >= 2 && warmUpLeft_ > 0) {
    --warmUpLeft_;
    return;
  }
  if (threads < 2) {
    serialCost_ = cost;
    worthwhile_ = false;
    if (serialLeft_ > 0) --serialLeft_;
    if (unjudgedThreads_ > 0) {
      judge(unjudgedThreads_, unjudgedCost_);
      unjudgedThreads_ = 0;
    }
  } else if (serialCost_ < 0) {
    unjudgedCost_ = cost;
    unjudgedThreads_ = threads;
    serialLeft_ = 1;
  } else {
    judge(threads, cost);
  }
}

void AdaptiveThreadCount::judge(int threads, double costPerWork) {
  if (!(costPerWork <= tuning_.worthwhile * serialCost_)) {
    fallBack(std::max(2, threads / 2));
    return;
  }
  threads_ = threads;
  worthwhile_ = true;
  fallback_ = std::max(tuning_.firstFallback, fallback_ / 2);
  if (++sinceRenewal_ >= tuning_.renewEvery) {
    // A one-thread region for a fresh estimate, then a try with more threads.
    sinceRenewal_ = 0;
    serialLeft_ = 1;
    threads_ = threads <= std::numeric_limits<int>::max() / 2 ? 2 * threads : threads;
  }
}

void AdaptiveThreadCount::fallBack(int threads) {
  worthwhile_ = false;
  sinceRenewal_ = 0;
  serialLeft_ = fallback_;
  fallback_ = std::min(2 * fallback_, tuning_.longestFallback);
  threads_ = threads;
}

// Two runs of one process may race to it: both start the threads, which is harmless.
void AdaptiveThreadCount::startThreads(int threads) {
  static std::atomic<int> started{1};
  if (threads <= started.load()) return;
#pragma omp parallel num_threads(threads)
  {
  }
  started = threads;
}
