#include "populations/GenotypeSums.h"

#include <algorithm>
#include <utility>

namespace {

typedef double DoubleLanes __attribute__((vector_size(32)));
typedef float FloatLanes __attribute__((vector_size(16)));

struct RowSum {
  double cells;
  float rounded;
};

// The row's four lanes, combined pairwise. The lanes past the row's end add 0, which leaves
// them as they are.
RowSum sumRow(const float* cells, std::size_t count) {
  DoubleLanes lanes = {0, 0, 0, 0};
  FloatLanes roundedLanes = {0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const FloatLanes four = {cells[i], cells[i + 1], cells[i + 2], cells[i + 3]};
    roundedLanes += four;
    lanes += __builtin_convertvector(four, DoubleLanes);
  }
  if (i < count) {
    FloatLanes rest = {0, 0, 0, 0};
    for (std::size_t j = 0; i + j < count; ++j) rest[j] = cells[i + j];
    roundedLanes += rest;
    lanes += __builtin_convertvector(rest, DoubleLanes);
  }
  return {(lanes[0] + lanes[1]) + (lanes[2] + lanes[3]),
          (roundedLanes[0] + roundedLanes[1]) + (roundedLanes[2] + roundedLanes[3])};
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
