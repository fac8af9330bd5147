#include "strategies/trophic/RubelIncreaserPenalty.h"

#include <cmath>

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
  const double growth = std::sqrt(nsIntake * ssIntake);
  const double grown = growth * genotypeSize + genotypeSize;
  const double washedOut = grown - grown * flow;
  // Crowding: death rises with the square of the group that stays in the vessel.
  const double survivors = washedOut - deathRate * washedOut * washedOut;
  const float penalty = genomeSizePenalty(nsGeneCount + ssGeneCount + prodGeneCount);
  return survivingSize(survivors - genotypeSize * penalty);
}
