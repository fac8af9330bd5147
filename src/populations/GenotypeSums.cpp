#include "populations/GenotypeSums.h"

#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The largest power of two below `n` (n > 1): where the pairwise order splits n blocks.
std::size_t pairwiseSplit(std::size_t n) {
  std::size_t p = 1;
  while (2 * p < n) p *= 2;
  return p;
}

struct RowSum {
  double cells;
  float rounded;
};

// A row's results are added to the sums of the last gene's alleles and to four lanes: lane j
// adds the results j, j + 4, j + 8, ... in order. With SSE2 (every x86-64 machine) four lanes are
// one vector, with the bits of scalar additions.
#if defined(__SSE2__)
// A row shorter than the lanes: each lane adds one result or none, lane 3 none.
RowSum addShortRowToLastGene(const float* cells, std::size_t count, double* lastCells,
                             float* lastRounded) {
  double d[3] = {0, 0, 0};
  float f[3] = {0, 0, 0};
  for (std::size_t i = 0; i < count; ++i) {
    d[i] += cells[i];
    f[i] += cells[i];
    lastCells[i] += cells[i];
    lastRounded[i] += cells[i];
  }
  return {(d[0] + d[1]) + d[2], (f[0] + f[1]) + f[2]};
}

RowSum addRowToLastGene(const float* cells, std::size_t count, double* lastCells,
                        float* lastRounded) {
  if (count < 4) return addShortRowToLastGene(cells, count, lastCells, lastRounded);
  __m128 floats = _mm_setzero_ps();
  __m128d low = _mm_setzero_pd();   // lanes 0 and 1
  __m128d high = _mm_setzero_pd();  // lanes 2 and 3
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 four = _mm_loadu_ps(cells + i);
    const __m128d first = _mm_cvtps_pd(four);
    const __m128d second = _mm_cvtps_pd(_mm_movehl_ps(four, four));
    floats = _mm_add_ps(floats, four);
    low = _mm_add_pd(low, first);
    high = _mm_add_pd(high, second);
    _mm_storeu_pd(lastCells + i, _mm_add_pd(_mm_loadu_pd(lastCells + i), first));
    _mm_storeu_pd(lastCells + i + 2, _mm_add_pd(_mm_loadu_pd(lastCells + i + 2), second));
    _mm_storeu_ps(lastRounded + i, _mm_add_ps(_mm_loadu_ps(lastRounded + i), four));
  }
  // The lanes past the row's end add +0, which changes no lane: a lane is never -0, as it
  // starts at +0 and a sum that rounds to zero is +0.
  if (i < count) {
    const float* const end = cells + i;
    const std::size_t left = count - i;
    const __m128 rest =
        _mm_setr_ps(end[0], left > 1 ? end[1] : 0.0f, left > 2 ? end[2] : 0.0f, 0.0f);
    floats = _mm_add_ps(floats, rest);
    low = _mm_add_pd(low, _mm_cvtps_pd(rest));
    high = _mm_add_pd(high, _mm_cvtps_pd(_mm_movehl_ps(rest, rest)));
    for (; i < count; ++i) {
      lastCells[i] += cells[i];
      lastRounded[i] += cells[i];
    }
  }
  double d[4];
  float f[4];
  _mm_storeu_pd(d, low);
  _mm_storeu_pd(d + 2, high);
  _mm_storeu_ps(f, floats);
  return {(d[0] + d[1]) + (d[2] + d[3]), (f[0] + f[1]) + (f[2] + f[3])};
}
#else
RowSum addRowToLastGene(const float* cells, std::size_t count, double* lastCells,
                        float* lastRounded) {
  double d[4] = {0, 0, 0, 0};
  float f[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < count; ++i) {
    d[i % 4] += cells[i];
    f[i % 4] += cells[i];
    lastCells[i] += cells[i];
    lastRounded[i] += cells[i];
  }
  return {(d[0] + d[1]) + (d[2] + d[3]), (f[0] + f[1]) + (f[2] + f[3])};
}
#endif

}  // namespace

void GenotypeSums::start(std::size_t alleles) {
  alleles_ = alleles;
  clear(block_, alleles);
  rowsInBlock_ = 0;
  depth_ = 0;
}

void GenotypeSums::addRow(const float* cells, std::size_t count, const std::size_t* chosen,
                          std::size_t genesBefore, std::size_t lastFirst) {
  const RowSum row = addRowToLastGene(cells, count, block_.cells.data() + lastFirst,
                                      block_.rounded.data() + lastFirst);
  for (std::size_t g = 0; g < genesBefore; ++g) {
    block_.cells[chosen[g]] += row.cells;
    block_.rounded[chosen[g]] += row.rounded;
  }
  block_.total += row.cells;
  skipRow();
}

void GenotypeSums::addPlane(const Plane& plane, std::size_t count, const std::size_t* chosen,
                            std::size_t genesBefore, std::size_t lastFirst) {
  std::size_t row = 0;
  std::size_t k = 0;
  while (row < plane.rows) {
    const std::size_t blockEnd = std::min(plane.rows, row + (kRowsPerBlock - rowsInBlock_));
    // The rows that gave nothing add nothing.
    std::size_t withResults = 0;
    while (k + withResults < plane.computed && plane.position[k + withResults] < blockEnd) {
      ++withResults;
    }
    addToBlock(plane.cells + k * count, withResults, count, chosen, genesBefore, plane.allele + k,
               lastFirst);
    k += withResults;
    rowsInBlock_ += blockEnd - row;
    row = blockEnd;
    if (rowsInBlock_ == kRowsPerBlock) endBlock();
  }
}

void GenotypeSums::addToBlock(const float* cells, std::size_t rows, std::size_t count,
                              const std::size_t* chosen, std::size_t genesBefore,
                              const std::size_t* rowAllele, std::size_t lastFirst) {
  double* const lastCells = block_.cells.data() + lastFirst;
  float* const lastRounded = block_.rounded.data() + lastFirst;
  RowSum sums[kRowsPerBlock];
  for (std::size_t j = 0; j < rows; ++j) {
    sums[j] = addRowToLastGene(cells + j * count, count, lastCells, lastRounded);
  }
  for (std::size_t g = 0; g < genesBefore; ++g) {
    double cellsSum = block_.cells[chosen[g]];
    float roundedSum = block_.rounded[chosen[g]];
    for (std::size_t j = 0; j < rows; ++j) {
      cellsSum += sums[j].cells;
      roundedSum += sums[j].rounded;
    }
    block_.cells[chosen[g]] = cellsSum;
    block_.rounded[chosen[g]] = roundedSum;
  }
  for (std::size_t j = 0; j < rows; ++j) {
    block_.cells[rowAllele[j]] += sums[j].cells;
    block_.rounded[rowAllele[j]] += sums[j].rounded;
  }
  double total = block_.total;
  for (std::size_t j = 0; j < rows; ++j) total += sums[j].cells;
  block_.total = total;
}

void GenotypeSums::skipRow() {
  if (++rowsInBlock_ == kRowsPerBlock) endBlock();
}

// Pushes the block and merges the subtrees it completes, as a binary counter carries.
void GenotypeSums::endBlock() {
  if (stack_.size() == depth_) stack_.emplace_back();
  block_.blocks = 1;
  std::swap(stack_[depth_++], block_);
  while (depth_ >= 2 && stack_[depth_ - 1].blocks == stack_[depth_ - 2].blocks) {
    merge(stack_[depth_ - 2], stack_[depth_ - 1]);
    --depth_;
  }
  clear(block_, alleles_);
  rowsInBlock_ = 0;
}

// The subtrees left are of decreasing size: the latest ones are added first.
void GenotypeSums::finish() {
  if (rowsInBlock_ > 0 || depth_ == 0) endBlock();
  for (; depth_ > 1; --depth_) merge(stack_[depth_ - 2], stack_[depth_ - 1]);
}

std::vector<GenotypeSums::Span> GenotypeSums::subtrees(std::size_t blocks, std::size_t most) {
  std::vector<Span> spans;
  if (blocks > 0) cut(0, blocks, most == 0 ? 1 : most, spans);
  return spans;
}

void GenotypeSums::cut(std::size_t first, std::size_t blocks, std::size_t most,
                       std::vector<Span>& spans) {
  if (blocks <= most) {
    spans.push_back({first, blocks});
    return;
  }
  const std::size_t left = pairwiseSplit(blocks);
  cut(first, left, most, spans);
  cut(first + left, blocks - left, most, spans);
}

void GenotypeSums::combine(const std::vector<Span>& spans, const std::vector<GenotypeSums>& parts) {
  std::size_t blocks = 0;
  for (const Span& span : spans) blocks += span.blocks;
  std::size_t next = 0;
  stack_.front() = combined(0, blocks, spans, parts, next);
  depth_ = 1;
}

// The sums of the subtree of `blocks` blocks from `first`: a part's, or its halves' combined.
GenotypeSums::Partial GenotypeSums::combined(std::size_t first, std::size_t blocks,
                                             const std::vector<Span>& spans,
                                             const std::vector<GenotypeSums>& parts,
                                             std::size_t& next) const {
  if (spans[next].firstBlock == first && spans[next].blocks == blocks) {
    return parts[next++].stack_.front();
  }
  const std::size_t split = pairwiseSplit(blocks);
  Partial left = combined(first, split, spans, parts, next);
  merge(left, combined(first + split, blocks - split, spans, parts, next));
  return left;
}

void GenotypeSums::clear(Partial& partial, std::size_t alleles) {
  partial.cells.assign(alleles, 0.0);
  partial.rounded.assign(alleles, 0.0f);
  partial.total = 0;
  partial.blocks = 0;
}

void GenotypeSums::merge(Partial& left, const Partial& right) {
  for (std::size_t a = 0; a < left.cells.size(); ++a) {
    left.cells[a] += right.cells[a];
    left.rounded[a] += right.rounded[a];
  }
  left.total += right.total;
  left.blocks += right.blocks;
}
