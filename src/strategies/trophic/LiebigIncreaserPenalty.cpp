/*
 * Computes the Liebig strategy less a genome-size penalty. liebigSize gives the group after
 * growth, wash-out and death. A Hill-curve share of the starting group, set by the total gene
 * count, is then taken off before the minimum-size rule.
 */
#include "strategies/trophic/LiebigIncreaserPenalty.h"

#include "strategies/trophic/GrowthTerms.h"
#include "strategies/trophic/LiebigIncreaser.h"

// Both forward to LiebigIncreaser, so the two strategies give the same responses bit for bit.
double LiebigIncreaserPenalty::funcHillNonSpec(double x, double n, double k) {
  return LiebigIncreaser::funcHillNonSpec(x, n, k);
}

double LiebigIncreaserPenalty::funcHillSpec(double x, double n, double k) {
  return LiebigIncreaser::funcHillSpec(x, n, k);
}

double LiebigIncreaserPenalty::calculate(double genotypeSize, int nsGeneCount, int ssGeneCount,
                                         int prodGeneCount,
                                         const std::vector<float>& genotypeAlleles,
                                         const std::vector<int>& geneSubstrates,
                                         const std::vector<double>& nsCaptured,
                                         const std::vector<double>& ssCaptured, float deathRate,
                                         float flow, double populationSize) {
  if (belowMinimumSize(genotypeSize)) {
    return 0.0;
  }
  // The minimum-size rule is not applied yet, so the penalty is taken from the raw result.
  const double grown =
      liebigSize(genotypeSize, nsGeneCount, ssGeneCount, genotypeAlleles, geneSubstrates,
                 nsCaptured, ssCaptured, deathRate, flow, populationSize);
  // Counts P genes too, and scales the starting size rather than the grown group.
  const float penalty = genomeSizePenalty(nsGeneCount + ssGeneCount + prodGeneCount);
  // Example: size 10, grown 12, penalty 0.05 gives 12 − 0.5 = 11.5.
  return survivingSize(grown - genotypeSize * penalty);
}
