/*
 * Computes the symbiotic growth with crowding death and a genome-size penalty. The N and S intakes
 * are summed separately, weighted by allele, and passed to rubelPenaltyResult. populationSize only
 * converts captures into per-cell intakes.
 */
#include "strategies/trophic/RubelIncreaserPenalty.h"

#include "strategies/trophic/GrowthTerms.h"

double RubelIncreaserPenalty::calculate(double genotypeSize, int nsGeneCount, int ssGeneCount,
                                        int prodGeneCount,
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
  // The gene count includes P genes.
  const float penalty = genomeSizePenalty(nsGeneCount + ssGeneCount + prodGeneCount);
  // Example: intakes 0.25 and 1 give growth 0.5; size 10 grows to 15, flow 0.2 leaves 12, death
  // 0.01 leaves 10.56, and penalty 0.05 leaves 10.06.
  return rubelPenaltyResult(nsIntake, ssIntake, genotypeSize, deathRate, flow, penalty);
}
