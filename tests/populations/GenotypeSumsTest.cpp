#include "populations/GenotypeSums.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/PlainBlockedSums.h"

namespace {

// Rows of a step with one gene of `before` alleles before the last gene, which has `rowLength`
// alleles; rows take the alleles of the first gene in turn. Seeded results over many magnitudes.
struct Step {
  std::vector<std::vector<float>> rows;
  std::vector<std::vector<std::size_t>> chosen;
  std::size_t alleles;
  std::size_t lastFirst;
};

Step randomStep(std::size_t rowCount, std::size_t rowLength, unsigned seed) {
  const std::size_t before = 3;
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> exponent(-3, 9);
  Step step{{}, {}, before + rowLength, before};
  for (std::size_t r = 0; r < rowCount; ++r) {
    std::vector<float> row;
    for (std::size_t i = 0; i < rowLength; ++i) row.push_back(std::pow(10.0f, exponent(random)));
    step.rows.push_back(row);
    step.chosen.push_back({r % before});
  }
  return step;
}

void sumWith(GenotypeSums& sums, const Step& step) {
  sums.start(step.alleles);
  for (std::size_t r = 0; r < step.rows.size(); ++r) {
    sums.addRow(step.rows[r].data(), step.rows[r].size(), step.chosen[r].data(), 1,
                step.lastFirst);
  }
  sums.finish();
}

struct Shape {
  std::size_t rows;
  std::size_t rowLength;
};

class GenotypeSumsOrder : public ::testing::TestWithParam<Shape> {};

// Rows shorter, as long as and longer than the lanes; one block, a block and a row, whole
// subtrees of blocks and ragged ones.
TEST_P(GenotypeSumsOrder, GivesTheBitsOfThePlainBlockedOrder) {
  const Step step = randomStep(GetParam().rows, GetParam().rowLength, 7);
  GenotypeSums sums;
  sumWith(sums, step);
  const PlainSums expected = plainBlockedSums(step.rows, step.chosen, step.alleles,
                                              step.lastFirst, GenotypeSums::kRowsPerBlock);
  EXPECT_EQ(sums.total(), expected.total);
  EXPECT_EQ(sums.cells(), expected.cells);
  EXPECT_EQ(sums.roundedCells(), expected.rounded);
  // A second step with the same object starts afresh.
  sumWith(sums, step);
  EXPECT_EQ(sums.total(), expected.total);
}

INSTANTIATE_TEST_SUITE_P(Shapes, GenotypeSumsOrder,
                         ::testing::Values(Shape{1, 1}, Shape{1, 3}, Shape{15, 4}, Shape{16, 9},
                                           Shape{17, 5}, Shape{64, 2}, Shape{1000, 7}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           return std::to_string(info.param.rows) + "x" +
                                  std::to_string(info.param.rowLength);
                         });

TEST(GenotypeSums, SkippedRowsKeepTheirPlaceInTheBlocks) {
  Step step = randomStep(40, 3, 11);
  for (std::size_t r = 5; r < 25; ++r) step.rows[r].assign(3, 0.0f);
  GenotypeSums sums;
  sums.start(step.alleles);
  for (std::size_t r = 0; r < step.rows.size(); ++r) {
    if (r >= 5 && r < 25) {
      sums.skipRow();
    } else {
      sums.addRow(step.rows[r].data(), 3, step.chosen[r].data(), 1, step.lastFirst);
    }
  }
  sums.finish();
  const PlainSums expected = plainBlockedSums(step.rows, step.chosen, step.alleles,
                                              step.lastFirst, GenotypeSums::kRowsPerBlock);
  EXPECT_EQ(sums.total(), expected.total);
  EXPECT_EQ(sums.roundedCells(), expected.rounded);
}

// Planes of 7 and of 10 rows (neither divides a block), the first and the last plane cut short
// as a part of a step cuts them, some rows without results: the bits of the rows one by one.
TEST(GenotypeSums, APlaneGivesTheBitsOfItsRowsOneByOne) {
  const std::size_t before = 3;
  const std::size_t rowLength = 6;
  for (std::size_t planeRows : {7, 10}) {
    const std::size_t lastFirst = before + planeRows;
    const Step random = randomStep(9 * planeRows, rowLength, 13);
    GenotypeSums byRows;
    GenotypeSums byPlanes;
    byRows.start(lastFirst + rowLength);
    byPlanes.start(lastFirst + rowLength);
    std::size_t next = 0;
    for (std::size_t plane = 0; plane < 9; ++plane) {
      const std::size_t first = plane == 0 ? 3 : 0;
      const std::size_t end = plane == 8 ? planeRows - 2 : planeRows;
      std::vector<std::size_t> positions, alleles;
      std::vector<float> cells;
      for (std::size_t row = first; row < end; ++row, ++next) {
        const std::size_t chosen[] = {plane % before, before + row};
        if (next % 4 == 1) {
          byRows.skipRow();
          continue;
        }
        const std::vector<float>& results = random.rows[next];
        byRows.addRow(results.data(), rowLength, chosen, 2, lastFirst);
        positions.push_back(row - first);
        alleles.push_back(before + row);
        cells.insert(cells.end(), results.begin(), results.end());
      }
      const std::size_t chosen[] = {plane % before};
      const GenotypeSums::Plane rows = {end - first, positions.size(), positions.data(),
                                        alleles.data(), cells.data()};
      byPlanes.addPlane(rows, rowLength, chosen, 1, lastFirst);
    }
    byRows.finish();
    byPlanes.finish();
    EXPECT_EQ(byPlanes.total(), byRows.total()) << planeRows;
    EXPECT_EQ(byPlanes.cells(), byRows.cells()) << planeRows;
    EXPECT_EQ(byPlanes.roundedCells(), byRows.roundedCells()) << planeRows;
  }
}

// Subtrees of the blocks summed apart and combined give the bits of the whole: whatever the
// largest part, from single blocks to the whole.
TEST(GenotypeSums, PartsCombineToTheSumsOfTheWholeStep) {
  const Step step = randomStep(16 * 37 + 5, 6, 5);
  GenotypeSums whole;
  sumWith(whole, step);
  for (std::size_t most : {1, 2, 3, 5, 8, 13, 38, 100}) {
    const std::vector<GenotypeSums::Span> spans = GenotypeSums::subtrees(38, most);
    std::vector<GenotypeSums> parts(spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
      EXPECT_LE(spans[i].blocks, most);
      parts[i].start(step.alleles);
      const std::size_t first = spans[i].firstBlock * GenotypeSums::kRowsPerBlock;
      const std::size_t end = std::min(step.rows.size(),
                                        first + spans[i].blocks * GenotypeSums::kRowsPerBlock);
      for (std::size_t r = first; r < end; ++r) {
        parts[i].addRow(step.rows[r].data(), step.rows[r].size(), step.chosen[r].data(), 1,
                        step.lastFirst);
      }
      parts[i].finish();
    }
    GenotypeSums combined;
    combined.combine(spans, parts);
    EXPECT_EQ(combined.total(), whole.total()) << most;
    EXPECT_EQ(combined.cells(), whole.cells()) << most;
    EXPECT_EQ(combined.roundedCells(), whole.roundedCells()) << most;
  }
}

// A hundred thousand genotypes over nine orders of magnitude: the float sums, taken one after
// the other, would lose about 1e-4 of the total; blocked, they keep within a few float roundings.
TEST(GenotypeSums, AreCloseToTheExactSums) {
  const Step step = randomStep(10000, 10, 3);
  GenotypeSums sums;
  sumWith(sums, step);
  long double exact = 0;
  float oneAfterAnother = 0;
  for (const std::vector<float>& row : step.rows) {
    for (float cells : row) {
      exact += cells;
      oneAfterAnother += cells;
    }
  }
  const auto error = [exact](long double sum) { return std::fabs((sum - exact) / exact); };
  EXPECT_LT(error(sums.total()), 1e-15);
  float roundedTotal = 0;
  for (std::size_t a = 0; a < step.lastFirst; ++a) roundedTotal += sums.roundedCells()[a];
  EXPECT_LT(error(roundedTotal), 1e-6);
  EXPECT_GT(error(oneAfterAnother), 10 * error(roundedTotal));
}

}  // namespace
