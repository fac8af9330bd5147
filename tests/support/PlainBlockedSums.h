#pragma once

#include <cstddef>
#include <vector>

// The sums of a growth step written out plainly in the order the genotype sums promise, for
// checking their bits: `rows[r][i]` is the result of the genotype of row r that takes allele i of
// the last gene, `chosen[r]` the alleles (flattened) of the genes before the last in row r.
struct PlainSums {
  std::vector<double> cells;
  std::vector<float> rounded;
  double total = 0;
};

inline PlainSums plainBlockedSums(const std::vector<std::vector<float>>& rows,
                                  const std::vector<std::vector<std::size_t>>& chosen,
                                  std::size_t alleles, std::size_t lastFirst,
                                  std::size_t rowsPerBlock) {
  // Block sums first, each taken row after row.
  std::vector<PlainSums> blocks;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r % rowsPerBlock == 0) blocks.push_back({std::vector<double>(alleles), std::vector<float>(alleles), 0});
    PlainSums& block = blocks.back();
    double lanes[4] = {0, 0, 0, 0};
    float roundedLanes[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      lanes[i % 4] += rows[r][i];
      roundedLanes[i % 4] += rows[r][i];
      block.cells[lastFirst + i] += rows[r][i];
      block.rounded[lastFirst + i] += rows[r][i];
    }
    const double rowSum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    const float roundedRowSum = (roundedLanes[0] + roundedLanes[1]) +
                                (roundedLanes[2] + roundedLanes[3]);
    for (std::size_t allele : chosen[r]) {
      block.cells[allele] += rowSum;
      block.rounded[allele] += roundedRowSum;
    }
    block.total += rowSum;
  }
  // Then blocks [first, first + n) pairwise, split after the largest power of two below n.
  struct Pairwise {
    const std::vector<PlainSums>& blocks;
    PlainSums sum(std::size_t first, std::size_t n) const {
      if (n == 1) return blocks[first];
      std::size_t p = 1;
      while (2 * p < n) p *= 2;
      PlainSums left = sum(first, p);
      const PlainSums right = sum(first + p, n - p);
      for (std::size_t a = 0; a < left.cells.size(); ++a) {
        left.cells[a] += right.cells[a];
        left.rounded[a] += right.rounded[a];
      }
      left.total += right.total;
      return left;
    }
  };
  if (blocks.empty()) return {std::vector<double>(alleles), std::vector<float>(alleles), 0};
  return Pairwise{blocks}.sum(0, blocks.size());
}
