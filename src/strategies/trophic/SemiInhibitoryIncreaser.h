#pragma once

#include <vector>

#include "MicrocosmExport.h"
#include "strategies/trophic/Increaser.h"

// Specific substrates numbered below numOfActivators activate growth together with the
// nonspecific ones; the others inhibit it.
class MICROCOSM_EXPORT SemiInhibitoryIncreaser : public Increaser {
 public:
  // Process-wide; written only while a script's declaration section is parsed.
  static int numOfActivators;
  // Stored for scripts that set it; the growth computation does not read it.
  static int numOfInhibitors;

  double calculate(double genotypeSize, int nsGeneCount, int ssGeneCount, int prodGeneCount,
                   const std::vector<float>& genotypeAlleles,
                   const std::vector<int>& geneSubstrates, const std::vector<double>& nsCaptured,
                   const std::vector<double>& ssCaptured, float deathRate, float flow,
                   double populationSize) override;
};
