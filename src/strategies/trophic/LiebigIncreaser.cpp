#include "strategies/trophic/LiebigIncreaser.h"

#include <cmath>

#include "strategies/trophic/GrowthTerms.h"

double LiebigIncreaser::funcHillNonSpec(double x, double n, double k) {
  return std::pow(x / 5.0f, n) / (std::pow(x / (k + 4.0f), n) + 1);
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
