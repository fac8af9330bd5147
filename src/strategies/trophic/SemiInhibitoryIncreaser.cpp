/*
 * Computes one genotype's growth from three sums. The first is the weighted intake of its first
 * nsGeneCount (nonspecific) genes. The specific genes that follow are split by each gene's own
 * substrate number into an activation sum and an inhibition sum. semiInhibitoryResult turns these
 * three sums, with the size, death rate and flow, into the result.
 */
#include "strategies/trophic/SemiInhibitoryIncreaser.h"

#include "strategies/trophic/GrowthTerms.h"

int SemiInhibitoryIncreaser::numOfActivators = 1;
int SemiInhibitoryIncreaser::numOfInhibitors = 1;

double SemiInhibitoryIncreaser::calculate(double genotypeSize, int nsGeneCount, int ssGeneCount,
                                          int, const std::vector<float>& genotypeAlleles,
                                          const std::vector<int>& geneSubstrates,
                                          const std::vector<double>& nsCaptured,
                                          const std::vector<double>& ssCaptured, float deathRate,
                                          float flow, double populationSize) {
  // A genotype below the minimum size grows by nothing, and no intake is computed for it.
  if (belowMinimumSize(genotypeSize)) {
    return 0.0;
  }
  const double nsIntake =
      weightedIntake(0, nsGeneCount, genotypeAlleles, geneSubstrates, nsCaptured, populationSize);
  // Each S gene is classified by its own substrate, so a genome grows the same whatever order
  // its genes were acquired in (transferred genes are appended).
  const int activators = numOfActivators;
  double activation = 0.0;
  double inhibition = 0.0;
  // With numOfActivators 1, an S gene on substrate 0 adds allele times intake to activation, while
  // one on substrate 1 or 2 adds it to inhibition.
  for (int gene = nsGeneCount; gene < nsGeneCount + ssGeneCount; ++gene) {
    const GeneUptake uptake =
        geneUptake(gene, genotypeAlleles, geneSubstrates, ssCaptured, populationSize);
    (uptake.substrate < activators ? activation : inhibition) += uptake.allele * uptake.intake;
  }
  return semiInhibitoryResult(nsIntake, activation, inhibition, genotypeSize, deathRate, flow);
}
