#pragma once

#include <vector>

#include "MicrocosmExport.h"
#include "strategies/trophic/Increaser.h"

// As RidezAverWOFeedback, but the trait value is damped by negative feedback: it is the positive
// root of e^2 + C2 e = (C5 C2 / C3)(C4 + allele). Only a plug-in hands it out.
class MICROCOSM_EXPORT RidezAverFeedback : public Increaser {
 public:
  double calculate(double genotypeSize, int nsGeneCount, int ssGeneCount, int prodGeneCount,
                   const std::vector<float>& genotypeAlleles,
                   const std::vector<int>& geneSubstrates, const std::vector<double>& nsCaptured,
                   const std::vector<double>& ssCaptured, float deathRate, float flow,
                   double populationSize) override;
};
