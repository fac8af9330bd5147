#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "MicrocosmExport.h"

// Chooses the threads of one kind of OpenMP region, run again and again, so that a region never
// keeps waiting for a thread that finds no free core (its join would wait, often for longer than
// the whole region takes on one thread). Before each try on several threads, after regions on
// one, it asks how many cores other work leaves free and uses no more; a region on several
// threads then stays worthwhile only while it takes clearly less time than one thread took on
// the same amount of work. After a try that was refused, the regions run on one thread for a
// while; after one that was not worthwhile, for longer each time the machine stays busy, then try
// again with half the threads. The choice changes only how many threads run the same independent pieces of work,
// never what they compute. Not thread-safe: one object per kind of region, used by the thread
// that starts the regions.
class MICROCOSM_EXPORT AdaptiveThreadCount {
 public:
  struct Tuning {
    // A region on several threads must take at most this share of the one-thread estimate.
    double worthwhile = 0.85;
    // Regions on one thread after a try refused for want of free cores, and after the first try
    // that was not worthwhile; doubled after each further one of those, up to longestFallback,
    // halved after each worthwhile region.
    int firstFallback = 64;
    int longestFallback = 8192;
    // Worthwhile regions on several threads between two on one thread that renew the estimate.
    int renewEvery = 512;
    // The first regions on several threads are not judged: the threads' first work (their
    // memory, their caches) makes them slow once.
    int warmUpRegions = 1;
  };
  // The cores that other work leaves free (the region's own threads count as free), asked only
  // before a try; none given: every core.
  using FreeCores = std::function<int()>;

  AdaptiveThreadCount() : AdaptiveThreadCount(Tuning()) {}
  explicit AdaptiveThreadCount(Tuning tuning);

  // The threads for the next region, at most `allowed`. The first region is a try, and the
  // region after the first on several threads runs on one, which gives it its comparison.
  int threadsFor(int allowed, const FreeCores& freeCores = nullptr);
  // What the region run on `threads` threads cost: `seconds` for `work` units of work (any
  // measure proportional to the time one thread takes).
  void record(int threads, double work, double seconds);

  // Runs region(threads) on the threads chosen for `work` units of work, at most `allowed`, and
  // records its time.
  template <typename Region>
  void run(int allowed, double work, Region&& region, const FreeCores& freeCores = nullptr) {
    using Clock = std::chrono::steady_clock;
    const int threads = threadsFor(allowed, freeCores);
    if (threads > 1) startThreads(threads);
    const Clock::time_point start = Clock::now();
    std::forward<Region>(region)(threads);
    record(threads, work, std::chrono::duration<double>(Clock::now() - start).count());
  }

 private:
  // The OpenMP runtime starts its threads in the first region that needs them, which then takes
  // milliseconds: started in a region of their own, once per process, they are not part of the
  // time by which the first region on several threads is judged.
  static void startThreads(int threads);
  void judge(int threads, double costPerWork);
  // Regions on one thread for a while; the next try gets `threads` threads at most.
  void fallBack(int threads);

  Tuning tuning_;
  // Seconds per unit of work on one thread, from the latest such region; negative until known.
  double serialCost_ = -1;
  // The cost of the first region on several threads, judged once a one-thread cost is known.
  double unjudgedCost_ = -1;
  int unjudgedThreads_ = 0;
  // Threads of the next region on several threads (clamped to what is allowed).
  int threads_;
  // Whether the latest region ran on several threads and was worthwhile: no try, no question.
  bool worthwhile_ = false;
  // Regions still to run on one thread before the next try on several.
  int serialLeft_ = 0;
  int fallback_;
  int sinceRenewal_ = 0;
  int warmUpLeft_;
};
