/*
 * Declares the inhibitory trophic strategy.
 */
#pragma once

#include <vector>

#include "MicrocosmExport.h"
#include "strategies/trophic/Increaser.h"

// Nonspecific substrates feed growth, specific substrates inhibit it.
class MICROCOSM_EXPORT InhibitoryIncreaser : public Increaser {
 public:
  // Ignores prodGeneCount and returns 0 for a group already below the minimum size.
  double calculate(double genotypeSize, int nsGeneCount, int ssGeneCount, int prodGeneCount,
                   const std::vector<float>& genotypeAlleles,
                   const std::vector<int>& geneSubstrates, const std::vector<double>& nsCaptured,
                   const std::vector<double>& ssCaptured, float deathRate, float flow,
                   double populationSize) override;
};
