/*
 * Checks StochasticUtils' draws against a RandomGenerator seeded the same way. The cases cover
 * beta draws that must return without drawing, the moments of many beta draws, the order in which
 * the beta rejection loop takes uniform pairs, scaling of scripted fine draws, and a
 * GeneratorInUse scope that redirects seeding and drawing. StochasticUtils::seed acts on a
 * generator shared across tests, so each test seeds it before drawing.
 */
#include "genetics/StochasticUtils.h"

#include <cmath>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Seeding both StochasticUtils and a reference RandomGenerator with this value makes their
// sequences comparable number by number.
const unsigned kSeed = 20240611;

// Inputs for which betaDistribution returns expected without consuming a random number; what names
// the case in failure output.
struct Undrawn {
  const char* what;
  float mean, dispersion, min, max;
  float expected;
};

void PrintTo(const Undrawn& c, std::ostream* os) { *os << c.what; }

class BetaWithoutDrawing : public ::testing::TestWithParam<Undrawn> {};

TEST_P(BetaWithoutDrawing, ReturnsAtOnceAndLeavesTheGeneratorAlone) {
  const Undrawn& c = GetParam();
  StochasticUtils::seed(kSeed);
  // The state is captured right after seeding, so any draw inside betaDistribution would make the
  // later comparison fail.
  const RandomGenerator::State seeded = StochasticUtils::generator().state();
  EXPECT_EQ(StochasticUtils::betaDistribution(c.mean, c.dispersion, c.min, c.max), c.expected)
      << c.what;
  EXPECT_EQ(StochasticUtils::generator().state(), seeded) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BetaWithoutDrawing,
    ::testing::Values(Undrawn{"empty range", 3.0f, 0.1f, 4.0f, 4.0f, 4.0f},
                      Undrawn{"no dispersion", 2.5f, 0.0f, 1.0f, 5.0f, 2.5f},
                      Undrawn{"mean at the lower end", 1.0f, 0.5f, 1.0f, 4.0f, 1.0f},
                      Undrawn{"mean at the upper end", 5.0f, 0.1f, 1.0f, 5.0f, 5.0f},
                      Undrawn{"mean above the range", 7.0f, 0.1f, 1.0f, 5.0f, 5.0f},
                      Undrawn{"mean below the range", -3.0f, 0.1f, 1.0f, 5.0f, 1.0f},
                      Undrawn{"reversed range", 1.0f, 0.1f, 1.0f, 0.0f, 1.0f},
                      Undrawn{"negative dispersion", 3.0f, -0.1f, 1.0f, 5.0f, 3.0f},
                      // Shapes near 1e-7: no uniform draw can keep X + Y above 0.
                      Undrawn{"variance at the limit", 2.0f, 0.4999999f, 1.0f, 3.0f, 2.0f}));

struct Moments {
  float mean, dispersion, min, max;
  double variance;  // range^2 * dispersion * m, or 0.9 * range^2 * m(1 - m) when that is lower
};

void PrintTo(const Moments& c, std::ostream* os) {
  *os << "mean " << c.mean << ", dispersion " << c.dispersion << " on [" << c.min << ", " << c.max
      << "]";
}

class BetaMoments : public ::testing::TestWithParam<Moments> {};

TEST_P(BetaMoments, DrawsStayInRangeWithTheRequestedMeanAndVariance) {
  const Moments& c = GetParam();
  const int draws = 20000;
  StochasticUtils::seed(kSeed);
  double sum = 0.0;
  double sumOfSquares = 0.0;
  for (int i = 0; i < draws; ++i) {
    float x = StochasticUtils::betaDistribution(c.mean, c.dispersion, c.min, c.max);
    ASSERT_GE(x, c.min);
    ASSERT_LE(x, c.max);
    sum += x;
    sumOfSquares += static_cast<double>(x) * x;
  }
  const double mean = sum / draws;
  // Population variance as E[x^2] - mean^2, with both sums kept in double so that 20000 float
  // draws lose little precision.
  const double variance = sumOfSquares / draws - mean * mean;
  EXPECT_NEAR(mean, c.mean, 0.02 * (c.max - c.min));
  EXPECT_NEAR(variance, c.variance, 0.05 * c.variance);
}

INSTANTIATE_TEST_SUITE_P(Cases, BetaMoments,
                         ::testing::Values(Moments{3.0f, 0.2f, 1.0f, 5.0f, 1.6},
                                           Moments{2.0f, 0.2f, 1.0f, 5.0f, 0.8},
                                           Moments{0.3f, 0.1f, 0.0f, 1.0f, 0.03},
                                           Moments{3.0f, 0.9f, 1.0f, 5.0f, 3.6}));

// Mean 1 on [0, 2] with dispersion 0.25 gives both shapes 0.5, so X = u1^2 and Y = u2^2.
TEST(StochasticUtils, BetaDrawsUniformPairsFirstForXAndRejectsSumsAboveOne) {
  RandomGenerator reference;
  reference.seed(kSeed);
  std::vector<double> expected;
  for (int i = 0; i < 100; ++i) {
    double x, y;
    do {
      // Each attempt takes u1 before u2, so X always gets the earlier number; the loop below
      // rejects pairs summing above 1 or to exactly 0.
      double u1 = reference.next() % StochasticUtils::NOMINATOR / double(StochasticUtils::NOMINATOR);
      double u2 = reference.next() % StochasticUtils::NOMINATOR / double(StochasticUtils::NOMINATOR);
      x = u1 * u1;
      y = u2 * u2;
    } while (x + y > 1 || x + y == 0);
    expected.push_back(2 * x / (x + y));
  }
  StochasticUtils::seed(kSeed);
  for (double e : expected) EXPECT_NEAR(StochasticUtils::betaDistribution(1, 0.25f, 0, 2), e, 1e-5);
  // Equal states show betaDistribution consumed exactly as many numbers as the reference loop,
  // rejections included.
  EXPECT_EQ(StochasticUtils::generator().state(), reference.state());
}

// Shapes near 1e-4: most draws underflow both powers to 0, which would make X / (X + Y) NaN.
TEST(StochasticUtils, BetaRedrawsWhenBothPowersUnderflow) {
  StochasticUtils::seed(kSeed);
  for (int i = 0; i < 200; ++i) {
    float x = StochasticUtils::betaDistribution(2.0f, 0.4999f, 1.0f, 3.0f);
    // Written as a positive range check so that a NaN result, which fails every comparison, also
    // fails the assertion.
    ASSERT_TRUE(x >= 1.0f && x <= 3.0f) << x;
  }
}

// Fine draws are the draw modulo 2^31 - 1 times 2^-31 (written 4.656613e-10f): the values
// stochastic runs have always drawn with glibc. The largest draw gives 0.
TEST(StochasticUtils, FineUniformDrawsAreTheDrawTimesTwoToTheMinus31) {
  const int kMax = RandomGenerator::kMax;
  const std::vector<int> draws = {0, 1, 12345, kMax / 3, kMax / 2, kMax - 1, kMax};
  // Fine draws take these values in order instead of calling the generator; taken() counts how
  // many were used.
  const StochasticUtils::ScriptedDraws scripted(draws);
  for (int draw : draws) {
    EXPECT_EQ(StochasticUtils::fineUniformDraw(), static_cast<float>(draw % kMax) * 4.656613e-10f)
        << draw;
  }
  // One scripted value is consumed per fineUniformDraw call, none left over.
  EXPECT_EQ(scripted.taken(), draws.size());
}

// A run binds its own generator: seeding and drawing go there and leave the library's alone.
TEST(StochasticUtils, DrawsComeFromTheGeneratorInUse) {
  // Seeding the library generator first gives it a known state to compare after the scope ends.
  StochasticUtils::seed(3);
  const RandomGenerator::State library = StochasticUtils::generator().state();
  RandomGenerator own;
  RandomGenerator reference;
  reference.seed(kSeed);
  {
    // The redirection lasts only for this block; afterwards generator() must again report the
    // state left by seed(3).
    const StochasticUtils::GeneratorInUse inUse(own);
    StochasticUtils::seed(kSeed);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(StochasticUtils::draw(), reference.next());
  }
  EXPECT_EQ(own.state(), reference.state());
  EXPECT_EQ(StochasticUtils::generator().state(), library);
}

}  // namespace
