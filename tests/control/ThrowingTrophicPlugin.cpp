// A trophic plug-in whose growth step fails, to end a run from inside an iteration; built with
// THROW_INT it throws something that is not a standard exception.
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
#ifdef THROW_INT
    throw 42;  // not a standard exception
#else
    throw std::runtime_error("the growth model failed");
#endif
  }
};

}  // namespace

extern "C" Increaser* IncreaserFactory() { return new ThrowingIncreaser; }

#ifdef THROW_INT
extern "C" std::string PluginName() { return "THROWING_INT"; }
#else
extern "C" std::string PluginName() { return "THROWING"; }
#endif
