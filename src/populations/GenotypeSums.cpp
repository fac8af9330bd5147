#include "populations/GenotypeSums.h"

#include <algorithm>
#include <utility>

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

// The row's four lanes, combined pairwise.
RowSum sumRow(const float* cells, std::size_t count) {
  double d0 = 0, d1 = 0, d2 = 0, d3 = 0;
  float f0 = 0, f1 = 0, f2 = 0, f3 = 0;
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    d0 += cells[i];
    d1 += cells[i + 1];
    d2 += cells[i + 2];
    d3 += cells[i + 3];
    f0 += cells[i];
    f1 += cells[i + 1];
    f2 += cells[i + 2];
    f3 += cells[i + 3];
  }
  switch (count - i) {
    case 3:
      d2 += cells[i + 2];
      f2 += cells[i + 2];
      [[fallthrough]];
    case 2:
      d1 += cells[i + 1];
      f1 += cells[i + 1];
      [[fallthrough]];
    case 1:
      d0 += cells[i];
      f0 += cells[i];
      break;
    default:
      break;
  }
  return {(d0 + d1) + (d2 + d3), (f0 + f1) + (f2 + f3)};
}

}  // namespace

void GenotypeSums::start(std::size_t alleles) {
  alleles_ = alleles;
  clear(block_, alleles);
  rowsInBlock_ = 0;
  depth_ = 0;
}

void GenotypeSums::addRow(const float* cells, std::size_t count, const std::size_t* chosen,
                          std::size_t genesBefore, std::size_t lastFirst) {
  const RowSum row = sumRow(cells, count);
  for (std::size_t g = 0; g < genesBefore; ++g) {
    block_.cells[chosen[g]] += row.cells;
    block_.rounded[chosen[g]] += row.rounded;
  }
  double* const lastCells = block_.cells.data() + lastFirst;
  float* const lastRounded = block_.rounded.data() + lastFirst;
  for (std::size_t i = 0; i < count; ++i) {
    lastCells[i] += cells[i];
    lastRounded[i] += cells[i];
  }
  block_.total += row.cells;
  skipRow();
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
