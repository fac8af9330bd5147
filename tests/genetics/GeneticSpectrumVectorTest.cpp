/*
 * Tests GeneticSpectrumVector, a gene's allele spectrum held as two parallel vectors, alleleValues
 * and alleleConcentrations, together with per-gene value bounds, a discretisation step and a gene
 * type that decides the stored name. The tests cover construction and normalisation, and adding
 * one allele, which is merged into a near existing allele or inserted in sorted place before the
 * shares are renormalised. They also cover merging in another spectrum against a weight, and the
 * queries for the most frequent allele, a quantile, counting from either end and mapping [0,1]
 * onto the value range. spectrum() builds a nonspecific gene N0 on substrate 0 with default
 * bounds. nearlyEqual compares float vectors with a tolerance, because renormalised shares are not
 * exact.
 */
#include "genetics/GeneticSpectrumVector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/CerrCapture.h"

namespace {

using Floats = std::vector<float>;

// Used both to place a value that compares false with everything inside a spectrum and to pass a
// non-finite allele.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The default bounds 0.05 to 100 and the step 0.01 apply, as the first construction test shows.
GeneticSpectrumVector spectrum(Floats values, Floats concentrations) {
  return GeneticSpectrumVector(0, std::move(values), std::move(concentrations), GENE_N, "N0");
}

std::string print(const Floats& floats) {
  std::ostringstream text;
  for (float f : floats) text << f << ' ';
  return text.str();
}

::testing::AssertionResult nearlyEqual(const Floats& actual, const Floats& expected) {
  // The sizes must match first; then each element may differ by 1e-6 times the expected value, or
  // by 1e-6 outright when that value is below 1.
  bool equal = actual.size() == expected.size();
  for (std::size_t i = 0; equal && i < actual.size(); ++i) {
    equal = std::fabs(actual[i] - expected[i]) <= 1e-6f * std::max(1.0f, std::fabs(expected[i]));
  }
  if (equal) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got { " << print(actual) << "}, expected { " << print(expected) << "}";
}

// ---------------------------------------------------------------------------------------------
// Construction

TEST(GeneticSpectrumVector, SingleAlleleHoldsTheWholePopulationWithDefaultBounds) {
  // The one-value constructor gives a single allele with share 1.
  GeneticSpectrumVector gene(4, 3.0f, GENE_S, "S4");
  EXPECT_EQ(gene.alleleValues, Floats({3.0f}));
  EXPECT_EQ(gene.alleleConcentrations, Floats({1.0f}));
  EXPECT_EQ(gene.getAllelesNumber(), 1);
  EXPECT_EQ(gene.subNum, 4);
  EXPECT_EQ(gene.getGeneType(), GENE_S);
  EXPECT_EQ(gene.getMinAlleleValue(), 0.05f);
  EXPECT_EQ(gene.getMaxAlleleValue(), 100.0f);
  EXPECT_EQ(gene.getDiscretisationParam(), 0.01f);
}

TEST(GeneticSpectrumVector, OnlyProductionGenesGetALeadingP) {
  const struct {
    GeneType type;
    const char* stored;
  } cases[] = {{GENE_N, "ab"}, {GENE_S, "ab"}, {GENE_P, "Pab"}, {GENE_I, "ab"}, {GENE_V, "ab"}};
  for (const auto& c : cases) {
    // Both constructors apply the same naming rule, in which only GENE_P gains the P prefix.
    EXPECT_EQ(GeneticSpectrumVector(0, 1.0f, c.type, "ab").getGeneName(), c.stored) << c.type;
    EXPECT_EQ(GeneticSpectrumVector(0, {1.0f}, {1.0f}, c.type, "ab").getGeneName(), c.stored);
  }
}

TEST(GeneticSpectrumVector, ListsAreTakenAsGivenAndConcentrationsNormalised) {
  // Values keep their given order, unsorted; shares 2 and 2 are divided by their sum 4.
  GeneticSpectrumVector gene(1, {3.0f, 1.0f}, {2.0f, 2.0f}, GENE_N, "N1", 0.5f, 8.0f);
  EXPECT_EQ(gene.alleleValues, Floats({3.0f, 1.0f}));
  EXPECT_EQ(gene.alleleConcentrations, Floats({0.5f, 0.5f}));
  EXPECT_EQ(gene.getAllelesNumber(), 2);
  EXPECT_EQ(gene.getMinAlleleValue(), 0.5f);
  EXPECT_EQ(gene.getMaxAlleleValue(), 8.0f);
  EXPECT_EQ(gene.getDiscretisationParam(), 0.01f);
}

TEST(GeneticSpectrumVector, ListsOfDifferentLengthsAreCutToTheShorterWithAWarning) {
  CerrCapture capture;
  // Extra entries on either side are dropped and the kept shares normalised, so the single kept
  // 0.2 becomes 1; the warning uses the stored name, which carries the P for GENE_P.
  GeneticSpectrumVector moreValues(0, {1.0f, 2.0f, 3.0f}, {0.5f, 0.5f}, GENE_P, "S0");
  GeneticSpectrumVector moreConcentrations = spectrum({1.0f}, {0.2f, 0.8f});
  EXPECT_EQ(moreValues.alleleValues, Floats({1.0f, 2.0f}));
  EXPECT_EQ(moreValues.alleleConcentrations, Floats({0.5f, 0.5f}));
  EXPECT_EQ(moreValues.getAllelesNumber(), 2);
  EXPECT_EQ(moreConcentrations.alleleValues, Floats({1.0f}));
  EXPECT_EQ(moreConcentrations.alleleConcentrations, Floats({1.0f}));
  EXPECT_EQ(moreConcentrations.getAllelesNumber(), 1);
  EXPECT_EQ(capture.text(),
            "Warning! Gene PS0: 3 allele values but 2 concentrations (only the first 2 alleles "
            "are kept)\n"
            "Warning! Gene N0: 1 allele values but 2 concentrations (only the first 1 alleles "
            "are kept)\n");
}

TEST(GeneticSpectrumVector, AllZeroConcentrationsAreLeftAsTheyAre) {
  // A zero sum cannot be divided by, so all-zero shares stay as they are, both at construction and
  // in normalize.
  GeneticSpectrumVector gene = spectrum({1.0f, 2.0f}, {0.0f, 0.0f});
  EXPECT_EQ(gene.alleleConcentrations, Floats({0.0f, 0.0f}));
  gene.normalize();
  EXPECT_EQ(gene.alleleConcentrations, Floats({0.0f, 0.0f}));
}

TEST(GeneticSpectrumVector, NormalizeAfterRaisingOneShareRestoresTheSum) {
  GeneticSpectrumVector gene = spectrum({1.0f, 2.0f}, {0.5f, 0.5f});
  // The sum becomes 1.25; given the added 0.25, normalize brings it back to 1: 0.5 / 1.25 = 0.4
  // and 0.75 / 1.25 = 0.6.
  gene.alleleConcentrations[1] += 0.25f;
  gene.normalize(0.25f);
  EXPECT_TRUE(nearlyEqual(gene.alleleConcentrations, {0.4f, 0.6f}));
}

TEST(GeneticSpectrumVector, CopiesKeepEveryField) {
  GeneticSpectrumVector original(2, {1.0f, 2.0f}, {0.5f, 0.5f}, GENE_P, "S2", 0.5f, 8.0f);
  original.setDiscretisationParam(0.1f);
  // getAllelesNumber still reports 2 after this addition, as in the AddAllele cases, so the copy
  // is also checked against the original's vectors.
  original.addAllele(5.0f, 1.0f, true);
  GeneticSpectrumVector copy(original);
  EXPECT_EQ(copy.getGeneName(), "PS2");
  EXPECT_EQ(copy.getGeneType(), GENE_P);
  EXPECT_EQ(copy.subNum, 2);
  EXPECT_EQ(copy.getMinAlleleValue(), 0.5f);
  EXPECT_EQ(copy.getMaxAlleleValue(), 8.0f);
  EXPECT_EQ(copy.getDiscretisationParam(), 0.1f);
  EXPECT_EQ(copy.getAllelesNumber(), 2);
  EXPECT_EQ(copy.alleleValues, original.alleleValues);
  EXPECT_EQ(copy.alleleConcentrations, original.alleleConcentrations);
}

// ---------------------------------------------------------------------------------------------
// Adding an allele to {1.0: 0.5, 2.0: 0.5} with resolution 0.01

struct AddedAllele {
  // value and concentration describe the allele added; values and concentrations give the expected
  // spectrum afterwards.
  float value;
  float concentration;
  Floats values;
  Floats concentrations;
};

void PrintTo(const AddedAllele& c, std::ostream* os) {
  *os << c.concentration << " of " << c.value;
}

class AddAllele : public ::testing::TestWithParam<AddedAllele> {};

// A value within 0.01 of an existing allele adds its share to it: 2.005 and 2.01 raise 2.0 to
// 0.75, and 0.99 raises 1.0, over 1.25. Any other value is inserted in order: 1.5 gives 0.5, 0.25,
// 0.5 over 1.25, that is 0.4, 0.2, 0.4, while 1.02 with share 1 gives 0.25, 0.5, 0.25 over 2.
TEST_P(AddAllele, StrengthensANearAlleleOrInsertsAtItsSortedPlace) {
  const AddedAllele& c = GetParam();
  GeneticSpectrumVector gene = spectrum({1.0f, 2.0f}, {0.5f, 0.5f});
  gene.addAllele(c.value, c.concentration, true);
  EXPECT_EQ(gene.alleleValues, c.values) << c.value;
  EXPECT_TRUE(nearlyEqual(gene.alleleConcentrations, c.concentrations)) << c.value;
  // The count stays 2 even when a third value is inserted.
  EXPECT_EQ(gene.getAllelesNumber(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddAllele,
    ::testing::Values(AddedAllele{2.005f, 0.25f, {1.0f, 2.0f}, {0.4f, 0.6f}},
                      AddedAllele{2.01f, 0.25f, {1.0f, 2.0f}, {0.4f, 0.6f}},
                      AddedAllele{0.99f, 0.25f, {1.0f, 2.0f}, {0.6f, 0.4f}},
                      AddedAllele{1.5f, 0.25f, {1.0f, 1.5f, 2.0f}, {0.4f, 0.2f, 0.4f}},
                      AddedAllele{1.02f, 1.0f, {1.0f, 1.02f, 2.0f}, {0.25f, 0.5f, 0.25f}},
                      AddedAllele{0.5f, 0.25f, {0.5f, 1.0f, 2.0f}, {0.2f, 0.4f, 0.4f}},
                      AddedAllele{2.02f, 0.25f, {1.0f, 2.0f, 2.02f}, {0.4f, 0.4f, 0.2f}}));

TEST(GeneticSpectrumVector, MutationAddsTheTargetAllele) {
  GeneticSpectrumVector gene = spectrum({1.0f, 2.0f}, {0.5f, 0.5f});
  // The result equals adding 1.5 with share 0.25; 7.0 appears nowhere in the spectrum.
  gene.doMutation(7.0f, 1.5f, 0.25f);
  EXPECT_EQ(gene.alleleValues, Floats({1.0f, 1.5f, 2.0f}));
  EXPECT_TRUE(nearlyEqual(gene.alleleConcentrations, {0.4f, 0.2f, 0.4f}));
}

TEST(GeneticSpectrumVector, NonFiniteAlleleValuesAreRefused) {
  GeneticSpectrumVector gene = spectrum({1.0f, 2.0f}, {0.5f, 0.5f});
  CerrCapture capture;
  // NaN and infinity are refused before any share changes, with a warning that prints the value.
  gene.addAllele(kNaN, 0.25f, true);
  gene.addAllele(std::numeric_limits<float>::infinity(), 0.25f, true);
  EXPECT_EQ(gene.alleleValues, Floats({1.0f, 2.0f}));
  EXPECT_EQ(gene.alleleConcentrations, Floats({0.5f, 0.5f}));
  EXPECT_EQ(capture.text(),
            "Warning! Allele value nan is not a finite number (nothing done)\n"
            "Warning! Allele value inf is not a finite number (nothing done)\n");
}

TEST(GeneticSpectrumVector, AlleleBeyondEveryComparableValueGoesLast) {
  // NaN compares false with 5, so the insertion point moves past it and 5 goes last; the shares
  // 0.5, 0.5, 0.25 over 1.25 give 0.4, 0.4, 0.2.
  GeneticSpectrumVector gene = spectrum({1.0f, kNaN}, {0.5f, 0.5f});
  gene.addAllele(5.0f, 0.25f, true);
  ASSERT_EQ(gene.alleleValues.size(), 3u);
  EXPECT_EQ(gene.alleleValues[0], 1.0f);
  EXPECT_TRUE(std::isnan(gene.alleleValues[1]));
  EXPECT_EQ(gene.alleleValues[2], 5.0f);
  EXPECT_TRUE(nearlyEqual(gene.alleleConcentrations, {0.4f, 0.4f, 0.2f}));
}

TEST(GeneticSpectrumVector, EmptySpectrumTakesTheAlleleAsItsWholePopulation) {
  GeneticSpectrumVector gene = spectrum({}, {});
  // With no alleles the new one gets share 1 whatever share was asked, while getAllelesNumber
  // still reports 0.
  gene.addAllele(3.0f, 0.25f, true);
  EXPECT_EQ(gene.alleleValues, Floats({3.0f}));
  EXPECT_EQ(gene.alleleConcentrations, Floats({1.0f}));
  EXPECT_EQ(gene.getAllelesNumber(), 0);
}

// ---------------------------------------------------------------------------------------------
// Merging

struct Merge {
  Floats values, concentrations;
  Floats otherValues, otherConcentrations;
  // Multiplies the receiving spectrum's shares before the other's shares are added; the total, 1 +
  // weight, is then normalised back to 1.
  float weight;
  Floats mergedValues, mergedConcentrations;
};

void PrintTo(const Merge& c, std::ostream* os) {
  *os << "{ " << print(c.otherValues) << "} into { " << print(c.values) << "} weighing "
      << c.weight;
}

class AddSpectrum : public ::testing::TestWithParam<Merge> {};

// With weight 3, {1.0: 1} counts as 3 and {2.0: 1} as 1, over 4: 0.75 and 0.25. With weight 1e6,
// 1e6 / (1e6 + 1) is about 0.999999.
TEST_P(AddSpectrum, WeighsEachSideByItsGroup) {
  const Merge& c = GetParam();
  GeneticSpectrumVector gene = spectrum(c.values, c.concentrations);
  gene.addSpectrum(spectrum(c.otherValues, c.otherConcentrations), c.weight, true);
  EXPECT_EQ(gene.alleleValues, c.mergedValues);
  EXPECT_TRUE(nearlyEqual(gene.alleleConcentrations, c.mergedConcentrations));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddSpectrum,
    ::testing::Values(
        Merge{{1.0f, 3.0f}, {0.5f, 0.5f}, {1.0f}, {1.0f}, 1.0f, {1.0f, 3.0f}, {0.75f, 0.25f}},
        Merge{{1.0f}, {1.0f}, {2.0f}, {1.0f}, 3.0f, {1.0f, 2.0f}, {0.75f, 0.25f}},
        Merge{{2.0f},
              {1.0f},
              {0.5f, 1.0f},
              {0.5f, 0.5f},
              1.0f,
              {0.5f, 1.0f, 2.0f},
              {0.25f, 0.25f, 0.5f}},
        // 1.005 lies within the resolution of 1.0 and merges into it.
        Merge{{1.0f, 2.0f},
              {0.5f, 0.5f},
              {1.005f, 1.5f, 3.0f},
              {0.5f, 0.25f, 0.25f},
              1.0f,
              {1.0f, 1.5f, 2.0f, 3.0f},
              {0.5f, 0.125f, 0.25f, 0.125f}},
        Merge{{1.0f}, {1.0f}, {5.0f}, {1.0f}, 1e6f, {1.0f, 5.0f}, {0.999999f, 9.99999e-7f}}));

// Only alleles come from the other gene; name, type, substrate, bounds and the reported allele
// count stay the receiver's.
TEST(GeneticSpectrumVector, MergeKeepsTheReceivingGenesIdentity) {
  GeneticSpectrumVector gene(3, {1.0f}, {1.0f}, GENE_P, "S3", 0.5f, 8.0f);
  gene.addSpectrum(GeneticSpectrumVector(1, {2.0f, 4.0f}, {0.5f, 0.5f}, GENE_N, "N1"), 1.0f, true);
  EXPECT_EQ(gene.alleleValues, Floats({1.0f, 2.0f, 4.0f}));
  EXPECT_EQ(gene.getGeneName(), "PS3");
  EXPECT_EQ(gene.getGeneType(), GENE_P);
  EXPECT_EQ(gene.subNum, 3);
  EXPECT_EQ(gene.getMinAlleleValue(), 0.5f);
  EXPECT_EQ(gene.getMaxAlleleValue(), 8.0f);
  EXPECT_EQ(gene.getAllelesNumber(), 1);
}

TEST(GeneticSpectrumVector, MergeThroughTheBaseClassChangesNothing) {
  GeneticSpectrumVector gene = spectrum({1.0f}, {1.0f});
  // Passed as a GeneticSpectrum reference, the other spectrum contributes nothing.
  const GeneticSpectrum& other = spectrum({2.0f}, {1.0f});
  gene.addSpectrum(other, 1.0f, true);
  EXPECT_EQ(gene.alleleValues, Floats({1.0f}));
  EXPECT_EQ(gene.alleleConcentrations, Floats({1.0f}));
}

// ---------------------------------------------------------------------------------------------
// Queries

TEST(GeneticSpectrumVector, MostPresentedAlleleIsTheFirstOfTheLargestShares) {
  // Ties go to the lower index, and all-zero shares return the first value.
  const struct {
    Floats concentrations;
    float expected;
  } cases[] = {{{0.4f, 0.4f, 0.2f}, 1.0f},
               {{0.1f, 0.5f, 0.4f}, 2.0f},
               {{0.2f, 0.3f, 0.5f}, 3.0f},
               {{0.0f, 0.0f, 0.0f}, 1.0f}};
  for (const auto& c : cases) {
    EXPECT_EQ(spectrum({1.0f, 2.0f, 3.0f}, c.concentrations).getMostPresentedAlleleValue(),
              c.expected)
        << print(c.concentrations);
  }
}

// The cumulative shares are 0.2, 0.5 and 1.0; the first allele reaching q is returned, and q above
// 1 still gives the last.
TEST(GeneticSpectrumVector, QuantileIsTheFirstAlleleWhereTheCumulativeShareReachesIt) {
  const GeneticSpectrumVector gene = spectrum({1.0f, 2.0f, 3.0f}, {0.2f, 0.3f, 0.5f});
  const struct {
    float q;
    float expected;
  } cases[] = {{0.0f, 1.0f},  {0.2f, 1.0f}, {0.21f, 2.0f}, {0.5f, 2.0f},
               {0.51f, 3.0f}, {1.0f, 3.0f}, {1.5f, 3.0f}};
  for (const auto& c : cases) EXPECT_EQ(gene.getQuantile(c.q), c.expected) << c.q;
}

// Direction 1 counts n from the end, with 1 meaning the last, and falls back to the first value
// for 0 or -1. Direction 0 takes n as an index from the start and falls back to the last value for
// 4 or -1. Direction -1 with n = 2 gives 3.0, as direction 0 would.
TEST(GeneticSpectrumVector, AlleleValueCountsFromEitherEnd) {
  GeneticSpectrumVector gene = spectrum({1.0f, 2.0f, 3.0f, 4.0f}, {0.25f, 0.25f, 0.25f, 0.25f});
  const struct {
    int direction;
    int n;
    float expected;
  } cases[] = {{1, 1, 4.0f}, {1, 3, 2.0f}, {1, 0, 1.0f}, {1, 4, 1.0f},  {1, -1, 1.0f},
               {0, 0, 1.0f}, {0, 3, 4.0f}, {0, 4, 4.0f}, {0, -1, 4.0f}, {-1, 2, 3.0f}};
  for (const auto& c : cases) {
    EXPECT_EQ(gene.getAlleleValue(c.direction, c.n), c.expected)
        << "direction " << c.direction << ", n " << c.n;
  }
}

// Every query needs at least one allele, so an empty spectrum throws rather than returning a
// value.
TEST(GeneticSpectrumVector, QueriesOfAnEmptySpectrumThrowOutOfRange) {
  GeneticSpectrumVector gene = spectrum({}, {});
  EXPECT_THROW(gene.getMostPresentedAlleleValue(), std::out_of_range);
  EXPECT_THROW(gene.getQuantile(0.5f), std::out_of_range);
  EXPECT_THROW(gene.getAlleleValue(1, 1), std::out_of_range);
  EXPECT_THROW(gene.getAlleleValue(0, 0), std::out_of_range);
}

// The position maps linearly from bound 1 to bound 5, 1 + 4 * p, whatever the allele values are:
// 0.25 gives 2.
TEST(GeneticSpectrumVector, DistributionMapsTheUnitIntervalOntoTheAlleleRange) {
  const GeneticSpectrumVector gene(0, {2.0f}, {1.0f}, GENE_N, "N0", 1.0f, 5.0f);
  EXPECT_EQ(gene.getAlleleFromDistribution(0.0f), 1.0f);
  EXPECT_EQ(gene.getAlleleFromDistribution(0.25f), 2.0f);
  EXPECT_EQ(gene.getAlleleFromDistribution(1.0f), 5.0f);
}

}  // namespace
