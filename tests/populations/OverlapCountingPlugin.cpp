// A trophic plug-in that keeps static state: it counts the calls of calculate() that began while
// another call was still in progress. Until the first such call, each call waits for a second
// one to begin (yielding, for as long as a shared budget of yields lasts), so that calls from two
// threads at once are seen.
// Built twice, named by PLUGIN_NAME; with DECLARES_CONCURRENCY it declares that it may be called
// concurrently. Called with a negative genotype size, calculate() returns the count.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "strategies/trophic/Increaser.h"

namespace {

std::atomic<int> callsInProgress{0};
std::atomic<long> overlappingCalls{0};
std::atomic<long> yieldsLeft{20000};

class OverlapCountingIncreaser : public Increaser {
 public:
  double calculate(double genotypeSize, int, int, int, const std::vector<float>&,
                   const std::vector<int>&, const std::vector<double>&,
                   const std::vector<double>&, float, float, double) override {
    if (genotypeSize < 0) return static_cast<double>(overlappingCalls.load());
    if (callsInProgress.fetch_add(1) > 0) overlappingCalls.fetch_add(1);
    while (overlappingCalls.load() == 0 && callsInProgress.load() == 1 &&
           yieldsLeft.fetch_sub(1) > 0) {
      std::this_thread::yield();
    }
    callsInProgress.fetch_sub(1);
    return genotypeSize;
  }
};

}  // namespace

extern "C" Increaser* IncreaserFactory() { return new OverlapCountingIncreaser; }

extern "C" std::string PluginName() { return PLUGIN_NAME; }

#if defined(DECLARES_CONCURRENCY)
extern "C" bool IncreaserMayRunConcurrently() { return true; }
#endif
