#pragma once

#include <vector>

#include "MicrocosmExport.h"
#include "strategies/trophic/Increaser.h"

// The Liebig strategy less a loss that grows with the number of genes the genome carries.
class MICROCOSM_EXPORT LiebigIncreaserPenalty : public Increaser {
 public:
  // The response functions of LiebigIncreaser.
  static double funcHillNonSpec(double x, double n, double k);
  static double funcHillSpec(double x, double n, double k);

  double calculate(double genotypeSize, int nsGeneCount, int ssGeneCount, int prodGeneCount,
                   const std::vector<float>& genotypeAlleles,
                   const std::vector<int>& geneSubstrates, const std::vector<double>& nsCaptured,
                   const std::vector<double>& ssCaptured, float deathRate, float flow,
                   double populationSize) override;
};
