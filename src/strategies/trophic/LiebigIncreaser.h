#pragma once

#include <vector>

#include "MicrocosmExport.h"
#include "strategies/trophic/Increaser.h"

// Liebig's law of the minimum: the saturating responses of all utilisation genes multiply, so
// the scarcest substrate limits growth.
class MICROCOSM_EXPORT LiebigIncreaser : public Increaser {
 public:
  // Response to a nonspecific substrate: x is a cell's intake, n the Hill exponent, k the allele.
  static double funcHillNonSpec(double x, double n, double k);
  // Response to a specific substrate; 1 without intake, so its absence never stops growth.
  static double funcHillSpec(double x, double n, double k);

  double calculate(double genotypeSize, int nsGeneCount, int ssGeneCount, int prodGeneCount,
                   const std::vector<float>& genotypeAlleles,
                   const std::vector<int>& geneSubstrates, const std::vector<double>& nsCaptured,
                   const std::vector<double>& ssCaptured, float deathRate, float flow,
                   double populationSize) override;
};
