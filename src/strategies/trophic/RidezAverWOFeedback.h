#pragma once

#include <vector>

#include "MicrocosmExport.h"
#include "strategies/trophic/Increaser.h"

// The first allele sets a trait value directly; growth gains a Gaussian bonus for a trait near
// the optimum Settings::KOLCH_SHINDYAL_X0. Has no registry name: only a plug-in hands it out.
class MICROCOSM_EXPORT RidezAverWOFeedback : public Increaser {
 public:
  double calculate(double genotypeSize, int nsGeneCount, int ssGeneCount, int prodGeneCount,
                   const std::vector<float>& genotypeAlleles,
                   const std::vector<int>& geneSubstrates, const std::vector<double>& nsCaptured,
                   const std::vector<double>& ssCaptured, float deathRate, float flow,
                   double populationSize) override;
};
