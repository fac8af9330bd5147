/*
 * Checks how EventProbability turns a probability into a whole period, the reciprocal truncated or
 * rounded up, and when an event fires: on a draw divisible by that period. The probabilities 0 and
 * -0.5 never fire and 1 and 2 always do, whatever the draw. A tiny probability gives
 * RandomGenerator::kMax as its period.
 */
#include "control/EventProbability.h"

#include "genetics/RandomGenerator.h"

#include <gtest/gtest.h>

namespace {

struct PeriodCase {
  float probability;
  bool roundUp;
  int period;
};

void PrintTo(const PeriodCase& c, std::ostream* os) {
  *os << c.probability << (c.roundUp ? " rounded up" : " truncated");
}

class Period : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(Period, IsTheReciprocalTruncatedOrRoundedUp) {
  const PeriodCase& c = GetParam();
  EXPECT_EQ(EventProbability::period(c.probability, c.roundUp), c.period)
      << c.probability << (c.roundUp ? " rounded up" : " truncated");
}

INSTANTIATE_TEST_SUITE_P(
    Probabilities, Period,
    ::testing::Values(PeriodCase{0.1f, false, 10},  // 1/0.1f is 9.99999985, meant as 10
                      PeriodCase{0.1f, true, 10}, PeriodCase{0.3f, false, 3},
                      PeriodCase{0.3f, true, 4}, PeriodCase{0.5f, false, 2},
                      PeriodCase{0.02f, false, 50}, PeriodCase{0.07f, false, 14},
                      PeriodCase{0.07f, true, 15}, PeriodCase{1e-12f, false, RandomGenerator::kMax}));

TEST(EventProbability, FiresOnDrawsDivisibleByThePeriodAndAtTheEnds) {
  // A probability of 0.1 gives period 10, so draw 30 fires and 31 does not; 0.3 rounded up gives
  // period 4, so draw 8 fires and 9 does not.
  EXPECT_TRUE(EventProbability::fires(0.1f, 30, false));
  EXPECT_FALSE(EventProbability::fires(0.1f, 31, false));
  EXPECT_TRUE(EventProbability::fires(0.3f, 8, true));
  EXPECT_FALSE(EventProbability::fires(0.3f, 9, true));
  for (int draw : {0, 1, 7}) {
    EXPECT_FALSE(EventProbability::fires(0, draw, false));
    EXPECT_FALSE(EventProbability::fires(-0.5f, draw, false));
    EXPECT_TRUE(EventProbability::fires(1, draw, false));
    EXPECT_TRUE(EventProbability::fires(2, draw, true));
  }
}

}  // namespace
