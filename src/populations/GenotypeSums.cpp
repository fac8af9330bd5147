#include "populations/GenotypeSums.h"

#include <algorithm>
#include <utility>

namespace {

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
