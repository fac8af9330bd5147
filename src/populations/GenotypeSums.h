#pragma once

#include <cstddef>
#include <vector>

#include "MicrocosmExport.h"

// The sums of one growth step: every allele's cells (in double and in float) and the new
// population size, from the results of the step's genotypes. They are taken in one fixed order
// that depends on the population's genes alone, never on the thread count or the vector width:
//  - Genotypes come in rows: the genotypes that differ only in the allele of the last gene.
//  - A row's sum has four lanes: lane j adds, in order, the results of the row's genotypes j,
//    j + 4, j + 8, ...; the row's sum is (lane 0 + lane 1) + (lane 2 + lane 3). The same in float.
//  - A block is kRowsPerBlock consecutive rows (the last block may have fewer). Within a block,
//    each allele of a gene before the last adds, in row order, the sums of the rows that carry
//    it; each allele of the last gene adds its genotype's result of every row; the block's total
//    adds the rows' sums.
//  - The blocks are combined pairwise: the sum over n > 1 blocks is the sum over the first p
//    blocks plus the sum over the other n - p, p the largest power of two below n.
//
// Aligned to a cache line: the sums of different parts of a step are written by different
// threads side by side.
class MICROCOSM_EXPORT GenotypeSums {
 public:
  static constexpr std::size_t kRowsPerBlock = 16;

  // Starts a step over genes with `alleles` alleles in all (flattened, gene after gene).
  void start(std::size_t alleles);
  // The next row: `cells[i]` is the result of the genotype that takes allele `lastFirst + i` of
  // the last gene, and `chosen[g]` is the allele of each of the `genesBefore` genes before it.
  void addRow(const float* cells, std::size_t count, const std::size_t* chosen,
              std::size_t genesBefore, std::size_t lastFirst);
  // The next row, whose genotypes all gave nothing.
  void skipRow();

  // Rows that differ only in the allele of the gene before the last (gene `genesBefore`), in
  // order: `rows` rows, of which those at `position[k]` (increasing, from 0) have results, the
  // `count` values from cells + k * count on, and take allele `allele[k]` (flattened) of that
  // gene; the others gave nothing. The same sums as addRow() and skipRow() row by row.
  struct Plane {
    std::size_t rows;
    std::size_t computed;
    const std::size_t* position;
    const std::size_t* allele;
    const float* cells;
  };
  void addPlane(const Plane& plane, std::size_t count, const std::size_t* chosen,
                std::size_t genesBefore, std::size_t lastFirst);
  // Combines the blocks; the sums below are then those of the whole step.
  void finish();

  // Consecutive blocks, for sums taken in parts.
  struct Span {
    std::size_t firstBlock;
    std::size_t blocks;
  };
  // The `blocks` blocks of a step cut into whole subtrees of the pairwise order, each of at most
  // `most` blocks, in block order: each can be summed apart (rows from firstBlock *
  // kRowsPerBlock on) and the parts combined by combine() into the sums of the whole step.
  static std::vector<Span> subtrees(std::size_t blocks, std::size_t most);
  // These sums become those of the whole step from `parts`, the finished sums of `spans` (at
  // least one).
  void combine(const std::vector<Span>& spans, const std::vector<GenotypeSums>& parts);

  const std::vector<double>& cells() const { return stack_.front().cells; }
  const std::vector<float>& roundedCells() const { return stack_.front().rounded; }
  double total() const { return stack_.front().total; }

 private:
  struct Partial {
    std::vector<double> cells;
    std::vector<float> rounded;
    double total = 0;
    std::size_t blocks = 0;  // how many blocks it sums
  };

  // Adds `rows` rows of a plane with results to the block: row j has the results from
  // cells + j * count on and takes allele rowAllele[j] of gene `genesBefore`. Each sum takes its
  // terms in row order, kept in a register meanwhile.
  void addToBlock(const float* cells, std::size_t rows, std::size_t count,
                  const std::size_t* chosen, std::size_t genesBefore, const std::size_t* rowAllele,
                  std::size_t lastFirst);
  void endBlock();
  static void cut(std::size_t first, std::size_t blocks, std::size_t most,
                  std::vector<Span>& spans);
  Partial combined(std::size_t first, std::size_t blocks, const std::vector<Span>& spans,
                   const std::vector<GenotypeSums>& parts, std::size_t& next) const;
  static void clear(Partial& partial, std::size_t alleles);
  // `left` becomes the sum of `left` and `right`.
  static void merge(Partial& left, const Partial& right);

  alignas(64) std::size_t alleles_ = 0;
  Partial block_;
  std::size_t rowsInBlock_ = 0;
  // Sums of whole subtrees of blocks, the earliest first; entries past depth_ keep their
  // capacity for the next step.
  std::vector<Partial> stack_ = std::vector<Partial>(1);
  std::size_t depth_ = 0;
};
