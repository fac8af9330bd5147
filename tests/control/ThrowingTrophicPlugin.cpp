// A trophic plug-in whose growth step fails, to end a run from inside an iteration.
#include <stdexcept>
#include <string>
#include <vector>

#include "strategies/trophic/Increaser.h"

namespace {

class ThrowingIncreaser : public Increaser {
 public:
  double calculate(double, int, int, int, const std::vector<float>&, const std::vector<int>&,
                   const std::vector<double>&, const std::vector<double>&, float, float,
                   double) override {
    throw std::runtime_error("the growth model failed");
  }
};

}  // namespace

extern "C" Increaser* IncreaserFactory() { return new ThrowingIncreaser; }

extern "C" std::string PluginName() { return "THROWING"; }
