/*
 * Checks PopulationGenomeID's value behaviour: equality and ordering over ts, ss, n, c, d, i and v
 * but not label, the bracketed text that operator<< prints, and binaryCode's bit-per-substrate
 * rendering. A local helper builds IDs field by field, so each case can vary a single field.
 */
#include "genetics/PopulationGenomeID.h"

#include <sstream>

#include <gtest/gtest.h>

namespace {

// Fills every field except label; d, i and v default to zero, so most cases only name the first
// four.
PopulationGenomeID code(int ts, int ss, int n, std::vector<int> c, int d = 0, int i = 0,
                        int v = 0) {
  PopulationGenomeID id;
  id.ts = ts;
  id.ss = ss;
  id.n = n;
  id.c = std::move(c);
  id.d = d;
  id.i = i;
  id.v = v;
  return id;
}

TEST(PopulationGenomeID, EqualityIgnoresTheLabelOnly) {
  PopulationGenomeID a = code(1, 0, 5, {1, 3}, 1);
  PopulationGenomeID b = a;
  b.label = "other";
  EXPECT_EQ(a, b);
  // Each entry changes exactly one compared field of a, so each EXPECT_NE shows that equality
  // reads that one field.
  const PopulationGenomeID differing[] = {code(2, 0, 5, {1, 3}, 1), code(1, 1, 5, {1, 3}, 1),
                                          code(1, 0, 4, {1, 3}, 1), code(1, 0, 5, {1}, 1),
                                          code(1, 0, 5, {1, 3}, 0), code(1, 0, 5, {1, 3}, 1, 1),
                                          code(1, 0, 5, {1, 3}, 1, 0, 1)};
  for (const PopulationGenomeID& other : differing) EXPECT_NE(a, other) << other;
}

// Each pair is strictly ordered: first < second, and never the other way round.
TEST(PopulationGenomeID, OrdersByStrategiesThenGenesWithSGenesFromTheLargestNumber) {
  // Fields after the deciding one are 9 on the smaller side and 0 on the greater, so a comparison
  // that read them too early would flip the result.
  const std::pair<PopulationGenomeID, PopulationGenomeID> ordered[] = {
      {code(0, 9, 9, {9}, 9, 9, 9), code(1, 0, 0, {})},        // ts decides first
      {code(1, 0, 9, {9}, 9, 9, 9), code(1, 1, 0, {})},        // then ss
      {code(1, 1, 2, {9}, 9, 9, 9), code(1, 1, 3, {})},        // then n
      {code(1, 1, 3, {3}), code(1, 1, 3, {1, 3})},             // shorter list, equal tail
      {code(1, 1, 3, {2, 5}), code(1, 1, 3, {4, 5})},          // equal last, then 2 < 4
      {code(1, 1, 3, {7, 4}), code(1, 1, 3, {1, 5})},          // last elements decide first
      {code(1, 1, 3, {}), code(1, 1, 3, {0})},                 // empty sorts first
      {code(1, 1, 3, {4}, 1, 9, 9), code(1, 1, 3, {4}, 2)},    // then d
      {code(1, 1, 3, {4}, 2, 1, 9), code(1, 1, 3, {4}, 2, 2)}, // then i
      {code(1, 1, 3, {4}, 2, 2, 0), code(1, 1, 3, {4}, 2, 2, 1)},
      {code(-1, 0, 0, {}), code(0, 0, 0, {})},                 // signed comparison
  };
  for (const auto& [smaller, greater] : ordered) {
    EXPECT_TRUE(smaller < greater) << smaller << " vs " << greater;
    EXPECT_FALSE(greater < smaller) << smaller << " vs " << greater;
  }
  // A difference in label alone leaves neither side less, which matches the equality test.
  PopulationGenomeID labelled = code(1, 1, 3, {4});
  labelled.label = "x";
  EXPECT_FALSE(labelled < code(1, 1, 3, {4}));
  EXPECT_FALSE(code(1, 1, 3, {4}) < labelled);
}

TEST(PopulationGenomeID, PrintsItsFieldsInBrackets) {
  std::ostringstream text;
  // Fields are separated by tabs, and the elements of c are joined by commas in stored order.
  text << code(1, 0, 5, {1, 3}, 1) << '\n' << code(0, 2, 0, {});
  EXPECT_EQ(text.str(),
            "[ts 1]\t[ss 0]\t[n 5]\t[c 1,3]\t[d 1]\t[i 0]\t[v 0]\n"
            "[ts 0]\t[ss 2]\t[n 0]\t[c ]\t[d 0]\t[i 0]\t[v 0]");
}

TEST(PopulationGenomeID, BinaryCodeShowsTheGenesPerSubstrate) {
  // Worked: n = 5 = 0b101 prints as '1 0 1' over three N substrates, lowest bit first; c = {1}
  // sets the second of two S positions; d = 1 sets the first P position, so the second argument
  // sizes both the S part and the P part.
  EXPECT_EQ(code(1, 0, 5, {1}, 1).binaryCode(3, 2), "| 1 0 1 | 0 1 | 1 0 | immune: 0 | phages: 0 |");
  EXPECT_EQ(PopulationGenomeID().binaryCode(2, 1), "| 0 0 | 0 | 0 | immune: 0 | phages: 0 |");
  // With zero substrates the three parts are empty, and only i and v appear, as plain numbers.
  EXPECT_EQ(code(0, 0, 0, {}, 0, 6, 1).binaryCode(0, 0), "| | | | immune: 6 | phages: 1 |");
  // Masks hold substrates 0 to 30; later substrates show no gene rather than a shifted bit.
  std::string nsPart = "| ";
  for (int k = 0; k < 31; ++k) nsPart += "1 ";
  nsPart += "0 0 | ";
  // n = -1 has every bit set, so the zeros at positions 31 and 32 come from the mask limit, not
  // from n.
  EXPECT_EQ(code(0, 0, -1, {}).binaryCode(33, 0).substr(0, nsPart.size()), nsPart);
}

}  // namespace
