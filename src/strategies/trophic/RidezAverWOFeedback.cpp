/*
 * Grows the group by the Gaussian trait-optimum bonus, with the trait linear in the first allele.
 * The minimum-size rule is applied only to the result.
 */
#include "strategies/trophic/RidezAverWOFeedback.h"

#include "control/Settings.h"
#include "strategies/trophic/GrowthTerms.h"

double RidezAverWOFeedback::calculate(double genotypeSize, int, int, int,
                                      const std::vector<float>& genotypeAlleles,
                                      const std::vector<int>&, const std::vector<double>&,
                                      const std::vector<double>&, float deathRate, float flow,
                                      double populationSize) {
  // at(0) throws std::out_of_range when the genotype has no allele.
  const double trait = (Settings::KOLCH_SHINDYAL_C1 / Settings::KOLCH_SHINDYAL_C3) *
                       (Settings::KOLCH_SHINDYAL_C4 + genotypeAlleles.at(0));
  return survivingSize(traitOptimumSize(trait, genotypeSize, deathRate, flow, populationSize));
}
