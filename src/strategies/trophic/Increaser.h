#pragma once

#include <vector>

#include "MicrocosmExport.h"

// Trophic strategy of a population: how many cells of one allele combination there are after
// one reproduction step. Plug-in libraries are compiled against this layout: `calculate` is the
// first and only virtual slot, which is why there is no virtual destructor. Instances come from a
// factory with new, keep no state and are deleted through Increaser* by their owner.
class MICROCOSM_EXPORT Increaser {
 public:
  // genotypeSize: cells carrying this allele combination.
  // nsGeneCount, ssGeneCount, prodGeneCount: the genome's N, S and P genes.
  // genotypeAlleles, geneSubstrates: chosen allele value and substrate number of every
  //   utilisation gene, the N genes first, then the S genes.
  // nsCaptured, ssCaptured: per substrate, what the whole population holds in units of one
  //   cell's capacity; divided by populationSize it is a cell's intake.
  // Returns the cells of the combination after the step; 0 when it dies out.
  virtual double calculate(double genotypeSize, int nsGeneCount, int ssGeneCount, int prodGeneCount,
                           const std::vector<float>& genotypeAlleles,
                           const std::vector<int>& geneSubstrates,
                           const std::vector<double>& nsCaptured,
                           const std::vector<double>& ssCaptured, float deathRate, float flow,
                           double populationSize) = 0;
};
