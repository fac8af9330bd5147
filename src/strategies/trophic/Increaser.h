#pragma once

#include <vector>

#include "MicrocosmExport.h"

// Trophic strategy of a population: how many cells of one allele combination there are after
// one reproduction step. Plug-in libraries are compiled against this layout: `calculate` is the
// first and only virtual slot, which is why there is no virtual destructor. Instances come from a
// factory with new, keep no state and are deleted through Increaser* by their owner.
//
// Threads: from PopulationSet::MIN_PARALLEL_GENOTYPES genotypes on, the populations grow on
// several threads at once. The built-in increasers may be called concurrently. A plug-in's
// increasers are called from one thread at a time (its populations grow one after the other),
// unless its library declares that they may be called concurrently by exporting
//   extern "C" bool IncreaserMayRunConcurrently() { return true; }
// Declare it only when calculate() touches no shared state: no static or global variables
// written, no rand(), no writes to std::cout or std::cerr. Results are then the same, bit for bit,
// whatever the number of threads.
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
