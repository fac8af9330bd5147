#pragma once

#include <vector>

#include "MicrocosmExport.h"
#include "strategies/trophic/Increaser.h"

// Growth by the geometric mean of the nonspecific and the specific intake: a group needs both
// kinds of substrate. The default strategy.
class MICROCOSM_EXPORT SymbioticIncreaser : public Increaser {
 public:
  double calculate(double genotypeSize, int nsGeneCount, int ssGeneCount, int prodGeneCount,
                   const std::vector<float>& genotypeAlleles,
                   const std::vector<int>& geneSubstrates, const std::vector<double>& nsCaptured,
                   const std::vector<double>& ssCaptured, float deathRate, float flow,
                   double populationSize) override;
};
