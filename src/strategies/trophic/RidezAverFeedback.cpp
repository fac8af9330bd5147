/*
 * Derives a trait value from the first allele as the positive root of a quadratic. It then grows
 * the group with the Gaussian trait-optimum bonus. There is no early return for a small group:
 * survivingSize alone applies the minimum-size rule to the result.
 */
#include "strategies/trophic/RidezAverFeedback.h"

#include <cmath>

#include "control/Settings.h"
#include "strategies/trophic/GrowthTerms.h"

double RidezAverFeedback::calculate(double genotypeSize, int, int, int,
                                    const std::vector<float>& genotypeAlleles,
                                    const std::vector<int>&, const std::vector<double>&,
                                    const std::vector<double>&, float deathRate, float flow,
                                    double populationSize) {
  const double c2 = Settings::KOLCH_SHINDYAL_C2;
  // at(0) throws std::out_of_range for a genotype without alleles.
  const double drive = (Settings::KOLCH_SHINDYAL_C5 * c2 / Settings::KOLCH_SHINDYAL_C3) *
                       (Settings::KOLCH_SHINDYAL_C4 + genotypeAlleles.at(0));
  // Example: c2 = 2 and drive = 3 give √(3 + 1) − 1 = 1, and 1 + 2·1 = 3.
  const double trait = std::sqrt(drive + 0.25f * c2 * c2) - 0.5f * c2;
  return survivingSize(traitOptimumSize(trait, genotypeSize, deathRate, flow, populationSize));
}
