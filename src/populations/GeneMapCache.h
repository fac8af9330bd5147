#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "MicrocosmExport.h"
#include "genetics/GeneticSpectrumVector.h"

// The latest gene map line of one population and the genes it shows. A population whose spectra
// did not change since (one that no longer grows, for instance) gets the line back without a
// number being formatted again; result files write it at every iteration.
class MICROCOSM_EXPORT GeneMapCache {
 public:
  // The line geneMapText makes of `heading` and `lists`.
  const std::string& text(const char* heading,
                          std::initializer_list<const std::vector<GeneticSpectrumVector>*> lists);

 private:
  std::string line;
  std::string names;          // heading, gene names and allele counts of `line`
  std::vector<float> numbers;  // allele values and shares of `line`
};
