// A trophic plug-in whose growth step waits, without end, for a file named "release" in the
// working directory, after creating "waiting" there: a test can act on a run that is surely in
// the middle of an iteration.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "strategies/trophic/Increaser.h"

namespace {

class WaitingIncreaser : public Increaser {
 public:
  double calculate(double x, int, int, int, const std::vector<float>&, const std::vector<int>&,
                   const std::vector<double>&, const std::vector<double>&, float, float,
                   double) override {
    std::ofstream("waiting").flush();
    while (!std::filesystem::exists("release")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return x;
  }
};

}  // namespace

extern "C" Increaser* IncreaserFactory() { return new WaitingIncreaser; }

extern "C" std::string PluginName() { return "WAITING"; }
