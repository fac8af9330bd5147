#include "strategies/trophic/LiebigIncreaser.h"

#include <cmath>

#include "strategies/trophic/GrowthTerms.h"

namespace {

// pow(x, 1) is x itself, so the call is skipped with the same bits. pow(x, 2) is not always
// x * x (the power function is not correctly rounded), so other exponents keep the call.
double hillPower(double x, double n) { return n == 1.0 ? x : std::pow(x, n); }

}  // namespace

double LiebigIncreaser::funcHillNonSpec(double x, double n, double k) {
  return hillPower(x / 5.0f, n) / (hillPower(x / (k + 4.0f), n) + 1);
}

double LiebigIncreaser::funcHillSpec(double x, double n, double k) {
  return (std::pow(0.25f * x, n) + 1) / (std::pow(x / (k + 5.0f), n) + 1);
}

double LiebigIncreaser::calculate(double genotypeSize, int nsGeneCount, int ssGeneCount, int,
                                  const std::vector<float>& genotypeAlleles,
                                  const std::vector<int>& geneSubstrates,
                                  const std::vector<double>& nsCaptured,
                                  const std::vector<double>& ssCaptured, float deathRate,
                                  float flow, double populationSize) {
  if (belowMinimumSize(genotypeSize)) {
    return 0.0;
  }
  return survivingSize(liebigSize(genotypeSize, nsGeneCount, ssGeneCount, genotypeAlleles,
                                  geneSubstrates, nsCaptured, ssCaptured, deathRate, flow,
                                  populationSize));
}
