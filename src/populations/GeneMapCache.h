#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "MicrocosmExport.h"
#include "genetics/GeneticSpectrumVector.h"

// The latest gene map line of one population and the genes it shows. A population whose spectra
// did not change since (one that no longer grows, for instance) gets the line back without a
// number being formatted again or anything allocated; result files write it at every iteration.
// When only some numbers changed (the shares of a growing population), the others are copied
// from the previous line instead of being formatted again.
class MICROCOSM_EXPORT GeneMapCache {
 public:
  using Lists = std::initializer_list<const std::vector<GeneticSpectrumVector>*>;

  // One line: the heading, then for every gene of the lists in order "\t# name" and its alleles
  // as "\t(value, concentration)".
  const std::string& text(const char* heading, Lists lists);

 private:
  // Whether `line`, which shows these genes, shows exactly these allele values and shares.
  bool showsNumbers(Lists lists) const;
  // Whether `line` shows these genes with as many alleles each, under this heading.
  bool showsGenes(const char* heading, Lists lists) const;
  // Makes `line` anew; numbers shown before at the same place are copied when `sameGenes`.
  void compose(const char* heading, Lists lists, bool sameGenes);
  char* writeShown(char* out, float number, std::size_t index, bool sameGenes);

  std::string line;
  std::string previous;  // the line before, while a line is composed
  std::string shownHeading;
  std::vector<std::string> geneNames;
  std::vector<std::size_t> alleleCounts;
  std::vector<float> numbers;  // allele values and shares, in the order of `line`
  std::vector<std::uint32_t> numberStarts;  // where each number's text begins in `line`
  std::vector<std::uint8_t> numberLengths;
  bool filled = false;
};
