#include "genetics/RandomGenerator.h"

#include <array>
#include <cstdlib>
#include <ostream>
#include <utility>

#include <gtest/gtest.h>

namespace {

// glibc's rand() after srand(seed): the first three numbers and the thousandth. Checked on every
// platform, so a seed gives the Linux numbers everywhere.
struct StoredSequence {
  unsigned int seed;
  std::array<std::int32_t, 3> first;
  std::int32_t thousandth;
};

void PrintTo(const StoredSequence& c, std::ostream* os) { *os << "seed " << c.seed; }

class GlibcSequence : public ::testing::TestWithParam<StoredSequence> {};

TEST_P(GlibcSequence, IsDrawnAfterSeeding) {
  const StoredSequence& c = GetParam();
  RandomGenerator generator;
  generator.seed(c.seed);
  for (std::int32_t expected : c.first) EXPECT_EQ(generator.next(), expected);
  for (int i = 3; i < 999; ++i) generator.next();
  EXPECT_EQ(generator.next(), c.thousandth);
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, GlibcSequence,
    ::testing::Values(StoredSequence{1u, {1804289383, 846930886, 1681692777}, 1143565421},
                      // 0 seeds as 1.
                      StoredSequence{0u, {1804289383, 846930886, 1681692777}, 1143565421},
                      StoredSequence{42u, {71876166, 708592740, 1483128881}, 896784309},
                      StoredSequence{2026u, {1199659537, 1872465372, 1381520923}, 811908094},
                      StoredSequence{2147483647u, {1065668062, 2142264300, 1066566375}, 1698607095},
                      // Seeds from 2^31 up are read as negative words.
                      StoredSequence{2147483648u, {1336741213, 1210407648, 1447044896}, 193932953},
                      StoredSequence{4294967295u, {254925627, 1205188300, 366127624}, 1892540048}));

TEST(RandomGenerator, UnseededItDrawsAsSeededWithOne) {
  RandomGenerator unseeded;
  EXPECT_EQ(unseeded.next(), 1804289383);
}

#ifdef __GLIBC__
// The C library's own generator is the reference: seeds spread over the whole unsigned range,
// small and large, a few hundred numbers each.
TEST(RandomGenerator, GivesGlibcRandNumbersForManySeeds) {
  for (unsigned long long seed = 0; seed <= 4294967295ull; seed += 4294967295ull / 997) {
    for (unsigned int near : {0u, 1u, 2u}) {
      const auto value = static_cast<unsigned int>(seed + near);
      RandomGenerator generator;
      generator.seed(value);
      std::srand(value);
      for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(generator.next(), std::rand()) << "seed " << value << ", number " << i;
      }
    }
  }
}
#endif

// A restored state goes on with the numbers the saved one would have drawn.
TEST(RandomGenerator, ARestoredStateContinuesTheSequence) {
  RandomGenerator original;
  original.seed(7);
  for (int i = 0; i < 45; ++i) original.next();
  RandomGenerator copy;
  ASSERT_TRUE(copy.restore(original.state()));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(copy.next(), original.next());
}

TEST(RandomGenerator, RefusesTapPositionsItCouldNotHaveReached) {
  RandomGenerator generator;
  generator.seed(7);
  const RandomGenerator::State before = generator.state();
  for (auto [front, rear] : {std::pair{31, 28}, std::pair{-1, 27}, std::pair{5, 1}}) {
    RandomGenerator::State bad = before;
    bad.front = front;
    bad.rear = rear;
    EXPECT_FALSE(generator.restore(bad)) << front << ", " << rear;
    EXPECT_EQ(generator.state(), before);
  }
}

}  // namespace
