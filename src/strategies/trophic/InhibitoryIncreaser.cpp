/*
 * Computes the inhibitory strategy. It sums allele-weighted intakes of the N genes from
 * nonspecific captures and of the S genes from specific captures. It then hands both to
 * inhibitoryResult, where the first adds to growth and the second subtracts from it.
 */
#include "strategies/trophic/InhibitoryIncreaser.h"

#include "strategies/trophic/GrowthTerms.h"

double InhibitoryIncreaser::calculate(double genotypeSize, int nsGeneCount, int ssGeneCount, int,
                                      const std::vector<float>& genotypeAlleles,
                                      const std::vector<int>& geneSubstrates,
                                      const std::vector<double>& nsCaptured,
                                      const std::vector<double>& ssCaptured, float deathRate,
                                      float flow, double populationSize) {
  if (belowMinimumSize(genotypeSize)) {
    return 0.0;
  }
  const double nsIntake =
      weightedIntake(0, nsGeneCount, genotypeAlleles, geneSubstrates, nsCaptured, populationSize);
  const double ssIntake = weightedIntake(nsGeneCount, ssGeneCount, genotypeAlleles, geneSubstrates,
                                         ssCaptured, populationSize);
  // Example: size 10, ns intake 0.5, ss intake 0.2, flow 0.1, death 0.001, population 100 gives 15
  // − 2 − 1 − 1 = 11 cells.
  return inhibitoryResult(nsIntake, ssIntake, genotypeSize, deathRate, flow, populationSize);
}
