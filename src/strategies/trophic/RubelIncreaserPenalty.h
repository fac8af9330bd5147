#pragma once

#include <vector>

#include "MicrocosmExport.h"
#include "strategies/trophic/Increaser.h"

// Growth by the geometric mean of the nonspecific and the specific intake, with a death term
// that rises with the square of the group and a loss for every gene the genome carries.
class MICROCOSM_EXPORT RubelIncreaserPenalty : public Increaser {
 public:
  double calculate(double genotypeSize, int nsGeneCount, int ssGeneCount, int prodGeneCount,
                   const std::vector<float>& genotypeAlleles,
                   const std::vector<int>& geneSubstrates, const std::vector<double>& nsCaptured,
                   const std::vector<double>& ssCaptured, float deathRate, float flow,
                   double populationSize) override;
};
