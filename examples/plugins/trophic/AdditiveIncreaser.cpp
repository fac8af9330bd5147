// Example trophic plug-in. Build it as a shared library (see CMakeLists.txt), put the .so file
// into plugin/trophic below the simulation's working directory, and select it in a population
// declaration with INCREASER = ADDITIVE.
//
// A plug-in exports two functions with C linkage: IncreaserFactory, which returns a new
// increaser owned by the caller, and PluginName, which returns the name it is registered under.
// A third one, IncreaserMayRunConcurrently, is optional (see Increaser.h).
// PluginName returns a std::string, so the plug-in must be built with the same compiler and
// standard library as microcosm.
#include <string>
#include <vector>

#include "control/Settings.h"
#include "strategies/trophic/Increaser.h"

namespace {

// Every substrate feeds the group on its own: the allele-weighted per-cell intakes of all
// utilisation genes add up to the growth rate.
class AdditiveIncreaser : public Increaser {
 public:
  double calculate(double genotypeSize, int nsGeneCount, int ssGeneCount, int,
                   const std::vector<float>& genotypeAlleles,
                   const std::vector<int>& geneSubstrates, const std::vector<double>& nsCaptured,
                   const std::vector<double>& ssCaptured, float deathRate, float flow,
                   double populationSize) override {
    const double minimum = Settings::POPULATION_MIN_SIZE;
    if (!(genotypeSize >= minimum)) {
      return 0.0;
    }
    double growthRate = 0.0;
    for (int gene = 0; gene < nsGeneCount + ssGeneCount; ++gene) {
      const std::vector<double>& captured = gene < nsGeneCount ? nsCaptured : ssCaptured;
      const double intake = captured.at(geneSubstrates.at(gene)) / populationSize;
      growthRate += genotypeAlleles.at(gene) * intake;
    }
    const double size = genotypeSize * (1.0 + growthRate) * (1.0 - flow) -
                        deathRate * genotypeSize * populationSize;
    return size >= minimum ? size : 0.0;
  }
};

}  // namespace

extern "C" Increaser* IncreaserFactory() { return new AdditiveIncreaser; }

extern "C" std::string PluginName() { return "ADDITIVE"; }

// calculate() reads only its arguments and writes nothing shared, so populations using this
// increaser may grow on several threads at once. Without this declaration they grow on one.
extern "C" bool IncreaserMayRunConcurrently() { return true; }
