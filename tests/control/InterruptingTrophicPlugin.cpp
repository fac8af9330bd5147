// A trophic plug-in whose growth step raises SIGINT twice, as a user pressing Ctrl-C twice
// during an iteration would: the runner's handler sees both while the iteration is in progress.
#include <csignal>
#include <string>
#include <vector>

#include "strategies/trophic/Increaser.h"

namespace {

class InterruptingIncreaser : public Increaser {
 public:
  double calculate(double x, int, int, int, const std::vector<float>&, const std::vector<int>&,
                   const std::vector<double>&, const std::vector<double>&, float, float,
                   double) override {
    std::raise(SIGINT);
    std::raise(SIGINT);
    return x;
  }
};

}  // namespace

extern "C" Increaser* IncreaserFactory() { return new InterruptingIncreaser; }

extern "C" std::string PluginName() { return "INTERRUPTING"; }
