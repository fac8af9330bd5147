#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "MicrocosmExport.h"
#include "genetics/GeneticSpectrumVector.h"

// The latest gene map line of one population and the genes it shows. A population whose spectra
// did not change since (one that no longer grows, for instance) gets the line back without a
// number being formatted again or anything allocated; result files write it at every iteration.
class MICROCOSM_EXPORT GeneMapCache {
 public:
  using Lists = std::initializer_list<const std::vector<GeneticSpectrumVector>*>;

  // The line geneMapText makes of `heading` and `lists`.
  const std::string& text(const char* heading, Lists lists);

 private:
  // Whether `line` shows exactly these genes, allele values and shares.
  bool shows(const char* heading, Lists lists) const;
  void remember(const char* heading, Lists lists);

  std::string line;
  std::string shownHeading;
  std::vector<std::string> geneNames;
  std::vector<std::size_t> alleleCounts;
  std::vector<float> numbers;  // allele values and shares, in the order of `line`
  bool filled = false;
};
