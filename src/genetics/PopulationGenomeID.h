#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "MicrocosmExport.h"

// Identity code of a genome: strategies plus the set of genes, whatever their alleles. Cells
// with equal codes belong to one population. Masks cover gene numbers 0 to 30. Value type.
class MICROCOSM_EXPORT PopulationGenomeID {
 public:
  int ts = 0;          // trophic strategy number
  int ss = 0;          // synthesis strategy number
  int n = 0;           // bit k: an N gene on nonspecific substrate k
  std::vector<int> c;  // substrate numbers of the S genes, ascending
  int d = 0;           // bit k: a P gene producing specific substrate k
  int i = 0;           // bits of the immunity (cells) or virulence (phages) genes
  int v = 0;           // phage mark
  std::string label;   // free text; not compared, ordered or printed

  // Equal in every field but the label.
  bool operator==(const PopulationGenomeID& other) const;
  bool operator!=(const PopulationGenomeID& other) const { return !(*this == other); }
  // Strategies first, then N genes, S genes (compared from the largest gene number), P genes,
  // immunity genes and phage mark. Equivalent exactly when equal.
  bool operator<(const PopulationGenomeID& other) const;

  // The row of the population codes file: "| " and N bits, "| " and S genes present,
  // "| " and P bits (one digit and a blank each), then "| immune: i | phages: v |".
  std::string binaryCode(std::size_t nsSubstrates, std::size_t ssSubstrates) const;
};

// "[ts 1]\t[ss 0]\t[n 5]\t[c 1,3]\t[d 1]\t[i 0]\t[v 0]"
MICROCOSM_EXPORT std::ostream& operator<<(std::ostream& out, const PopulationGenomeID& code);
