/*
 * Runs each trophic growth strategy's calculate on one shared fixture genotype and on
 * stripped-down variants, comparing against hand-computed values. Genotype holds the fixture, and
 * its after() passes the fields to calculate in order. make<T> and after(Make, ...) create and
 * delete one strategy per case, so a table can mix classes. Process-wide parameters, Settings
 * values and SemiInhibitoryIncreaser::numOfActivators, are changed only through ScopedSetting, so
 * each test leaves them as it found them. Further tests cover the minimum group size of 10, the
 * genome-size penalty, the Ridez-Aver trait bonus, activator classification and std::out_of_range
 * on missing vector entries.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/Settings.h"
#include "strategies/trophic/InhibitoryIncreaser.h"
#include "strategies/trophic/LiebigIncreaser.h"
#include "strategies/trophic/LiebigIncreaserPenalty.h"
#include "strategies/trophic/RidezAverFeedback.h"
#include "strategies/trophic/RidezAverWOFeedback.h"
#include "strategies/trophic/RubelIncreaserPenalty.h"
#include "strategies/trophic/SemiInhibitoryIncreaser.h"
#include "strategies/trophic/SymbioticIncreaser.h"

namespace {

// Sets a process-wide parameter for the rest of the test.
template <typename T>
class ScopedSetting {
 public:
  // The old value is copied before the new one is assigned and is restored on destruction. Copying
  // is deleted so no two objects restore the same setting, and several of them restore in reverse
  // declaration order.
  ScopedSetting(T& setting, T value) : setting_(setting), saved_(setting) { setting = value; }
  ~ScopedSetting() { setting_ = saved_; }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  T& setting_;
  T saved_;
};

// 50 of 100 cells carry one N gene on substrate 1 (allele 1) and one S gene on substrate 0
// (allele 0.5). Per-cell intakes: nonspecific 3 and 2, specific 1, 0.5 and 4.
struct Genotype {
  double size = 50.0;
  int nsGenes = 1;
  int ssGenes = 1;
  int prodGenes = 1;
  // Alleles and substrates are indexed by gene, the N genes first and then the S genes.
  std::vector<float> alleles{1.0f, 0.5f};
  std::vector<int> substrates{1, 0};
  std::vector<double> nsCaptured{300.0, 200.0};
  // Each intake is the captured amount over populationSize, e.g. 400 / 100 = 4 for substrate 2.
  // The fixture's single S gene sits on substrate 0.
  std::vector<double> ssCaptured{100.0, 50.0, 400.0};
  float deathRate = 0.001f;
  float flow = 0.25f;
  double populationSize = 100.0;

  // No genes, no flow, no death: what is left is the plain growth rule.
  static Genotype bare(double size) {
    Genotype genotype;
    genotype.size = size;
    genotype.nsGenes = genotype.ssGenes = genotype.prodGenes = 0;
    genotype.alleles = {};
    genotype.substrates = {};
    genotype.deathRate = 0.0f;
    genotype.flow = 0.0f;
    return genotype;
  }

  double after(Increaser& increaser) const {
    return increaser.calculate(size, nsGenes, ssGenes, prodGenes, alleles, substrates, nsCaptured,
                               ssCaptured, deathRate, flow, populationSize);
  }
};

using Make = Increaser* (*)();

template <class T>
Increaser* make() {
  // A plain function pointer lets one table list constructors of different classes; the caller
  // owns the result.
  return new T;
}

double after(Make increaser, const Genotype& genotype) {
  const std::unique_ptr<Increaser> instance(increaser());
  return genotype.after(*instance);
}

struct HillCase {
  double x, n, k, nonSpecific, specific;
};

TEST(LiebigHillFunctions, SaturateAsWritten) {
  const HillCase cases[] = {
      {2.0, 1.0, 1.0, 0.4 / 1.4, 1.5 / (1 + 1 / 3.0)},
      {2.0, 2.0, 1.0, 0.16 / (1 + 4 / 25.0), 1.125},
      {10.0, 2.0, 1.0, 0.8, 7.25 / (1 + 100 / 36.0)},
      {4.0, 1.0, 3.0, 0.8 / (1 + 4 / 7.0), 2.0 / 1.5},
      {0.0, 2.0, 1.0, 0.0, 1.0},
  };
  for (const HillCase& c : cases) {
    SCOPED_TRACE("x=" + std::to_string(c.x) + " n=" + std::to_string(c.n) +
                 " k=" + std::to_string(c.k));
    // The penalised class must give bit-identical values, hence EXPECT_EQ rather than a tolerance.
    // At x = 0 the nonspecific term is 0 and the specific one is 1.
    EXPECT_NEAR(LiebigIncreaser::funcHillNonSpec(c.x, c.n, c.k), c.nonSpecific, 1e-12);
    EXPECT_NEAR(LiebigIncreaser::funcHillSpec(c.x, c.n, c.k), c.specific, 1e-12);
    EXPECT_EQ(LiebigIncreaserPenalty::funcHillNonSpec(c.x, c.n, c.k),
              LiebigIncreaser::funcHillNonSpec(c.x, c.n, c.k));
    EXPECT_EQ(LiebigIncreaserPenalty::funcHillSpec(c.x, c.n, c.k),
              LiebigIncreaser::funcHillSpec(c.x, c.n, c.k));
  }
}

struct StrategyCase {
  const char* name;
  Make increaser;
  double expected;
};

// Hand-computed: the N gene has intake 2, the S gene intake 1; the Liebig product is
// (0.4 / 1.4) * (1.0625 / (1 + (1 / 5.5)^2)) = 0.29385714; three genes cost 6.2388e-7 of the group.
TEST(Increasers, GrowTheFixtureGenotypeByTheirRules) {
  // Set for the semi-inhibitory case and restored when the test ends.
  const ScopedSetting<int> activators(SemiInhibitoryIncreaser::numOfActivators, 1);
  const StrategyCase cases[] = {
      {"Liebig", make<LiebigIncreaser>, 50 * 1.29385714285714 * 0.75 - 5},
      {"Liebig with penalty", make<LiebigIncreaserPenalty>, 43.5196428571 - 50 * 6.2388e-7},
      {"Rubel with penalty", make<RubelIncreaserPenalty>, 75 - 0.001 * 75 * 75 - 50 * 6.2388e-7},
      {"symbiotic", make<SymbioticIncreaser>, 100 - 12.5 - 5},
      {"inhibitory", make<InhibitoryIncreaser>, 150 - 25 - 12.5 - 5},
      {"semi-inhibitory", make<SemiInhibitoryIncreaser>, 75 - 0.001 * 75 * 75},
      // The first allele (1) sets trait 20 or 31.85, far from the optimum 100: no bonus.
      {"Ridez-Aver", make<RidezAverWOFeedback>, 37.5 - 5},
      {"Ridez-Aver with feedback", make<RidezAverFeedback>, 37.5 - 5},
  };
  const Genotype genotype;
  for (const StrategyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // For Liebig, 50 × 1.29385714 = 64.69, × 0.75 = 48.52, and minus 5 gives 43.52. The penalised
    // variant subtracts 50 × 6.2388e-7 from that same value.
    EXPECT_NEAR(after(c.increaser, genotype), c.expected, 1e-6);
  }
}

// Without utilisation genes, flow or death, Liebig doubles a group: the penalised result is
// X * (2 - P(genes)).
TEST(Increasers, PenaltyGrowsWithTheGenomeTowardsItsMaximum) {
  const struct {
    int genes;
    double penalty;
  } cases[] = {{0, 0.0},        {10, 0.0781377}, {11, 0.1432205},
               {12, 0.2056857}, {15, 0.2859343}, {30, 0.2999999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.genes) + " genes");
    Genotype genotype = Genotype::bare(1000.0);
    genotype.prodGenes = c.genes;
    // For example, 10 genes give 1000 × (2 - 0.0781377) = 1921.86.
    EXPECT_NEAR(after(make<LiebigIncreaserPenalty>, genotype), 1000 * (2 - c.penalty), 1e-3);
  }
}

TEST(Increasers, PenaltyCanKillAGroupThatLiebigKeeps) {
  Genotype genotype = Genotype::bare(10.0);
  genotype.flow = 0.5f;
  genotype.prodGenes = 10;
  // Liebig doubles 10 to 20, and flow 0.5 halves it back to exactly 10. The penalty for 10 genes,
  // about 0.078, takes the result below 10, so it is dropped to 0.
  EXPECT_EQ(after(make<LiebigIncreaser>, genotype), 10.0);
  EXPECT_EQ(after(make<LiebigIncreaserPenalty>, genotype), 0.0);
}

// Without genes, flow or death, Liebig doubles a group and the others keep it as it is.
TEST(Increasers, MinimumSizeBoundsGroupAndResult) {
  const StrategyCase cases[] = {
      {"Liebig", make<LiebigIncreaser>, 2.0},
      {"Liebig with penalty", make<LiebigIncreaserPenalty>, 2.0},
      {"Rubel with penalty", make<RubelIncreaserPenalty>, 1.0},
      {"symbiotic", make<SymbioticIncreaser>, 1.0},
      {"inhibitory", make<InhibitoryIncreaser>, 1.0},
      {"semi-inhibitory", make<SemiInhibitoryIncreaser>, 1.0},
  };
  for (const StrategyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // 9.99 is below the minimum and NaN fails it too, so both give 0. Exactly 10 is kept and grown
    // by the case's factor.
    EXPECT_EQ(after(c.increaser, Genotype::bare(9.99)), 0.0);
    EXPECT_EQ(after(c.increaser, Genotype::bare(std::nan(""))), 0.0);
    EXPECT_EQ(after(c.increaser, Genotype::bare(10.0)), 10.0 * c.expected);
  }
}

TEST(Increasers, RidezAverGrowSmallGroupsButDropSmallResults) {
  // By the trait formulas of the next test, alleles 13 and 15 put each trait at this optimum,
  // earning the full bonus that doubles the group.
  const ScopedSetting<double> optimum(Settings::KOLCH_SHINDYAL_X0, 140.0);
  const struct {
    const char* name;
    Make increaser;
    float allele;
  } cases[] = {{"Ridez-Aver", make<RidezAverWOFeedback>, 13.0f},
               {"Ridez-Aver with feedback", make<RidezAverFeedback>, 15.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Genotype genotype = Genotype::bare(9.99);
    genotype.alleles = {c.allele};
    // A group below 10 still grows here: 9.99 doubles to 19.98. Only the result is checked against
    // 10, so 4.99 (giving 9.98) yields 0 while 5.0 yields exactly 10.
    EXPECT_NEAR(after(c.increaser, genotype), 19.98, 1e-12);
    genotype.size = 4.99;
    EXPECT_EQ(after(c.increaser, genotype), 0.0);
    genotype.size = 5.0;
    EXPECT_EQ(after(c.increaser, genotype), 10.0);
  }
}

// The fixture grows by 37.5 * (1 + bonus) - 5; a trait one width from the optimum earns e^-0.5.
TEST(Increasers, RidezAverBonusFollowsTheTraitValue) {
  const double oneWidthAway = 37.5 * (1 + std::exp(-0.5)) - 5;
  const struct {
    const char* name;
    Make increaser;
    float allele;
    double c3, c4, optimum, width, expected;
  } cases[] = {
      {"trait 10 (1 + 9) = 100", make<RidezAverWOFeedback>, 9.0f, 1, 1, 100, 1, 70.0},
      {"trait 10 (1 + 11) = 120", make<RidezAverWOFeedback>, 11.0f, 1, 1, 100, 20, oneWidthAway},
      {"trait 10 / 2 (3 + 17) = 100", make<RidezAverWOFeedback>, 17.0f, 2, 3, 100, 1, 70.0},
      {"trait sqrt(2100 * 16 + 2500) - 50 = 140", make<RidezAverFeedback>, 15.0f, 1, 1, 100, 40,
       oneWidthAway},
      {"trait sqrt(1050 * 32 + 2500) - 50 = 140", make<RidezAverFeedback>, 29.0f, 2, 3, 140, 1,
       70.0},
      {"trait sqrt(2100 * 0.25 + 2500) - 50 = 5", make<RidezAverFeedback>, -0.75f, 1, 1, 5, 1,
       70.0},
      {"trait sqrt(10900) - 50 = 54.4", make<RidezAverFeedback>, 3.0f, 1, 1, 100, 1, 32.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedSetting<double> c3(Settings::KOLCH_SHINDYAL_C3, c.c3);
    const ScopedSetting<double> c4(Settings::KOLCH_SHINDYAL_C4, c.c4);
    const ScopedSetting<double> optimum(Settings::KOLCH_SHINDYAL_X0, c.optimum);
    const ScopedSetting<double> width(Settings::KOLCH_SHINDYAL_SIGMA_X, c.width);
    Genotype genotype;
    genotype.alleles[0] = c.allele;
    // 70 = 37.5 × 2 - 5 is the full bonus at the optimum, and 32.5 is the value with no bonus. The
    // four settings return to their previous values at the end of each pass.
    EXPECT_NEAR(after(c.increaser, genotype), c.expected, 1e-6);
  }
}

TEST(Increasers, GeometricMeanNeedsBothKindsOfSubstrate) {
  Genotype nsOnly;
  nsOnly.ssGenes = 0;
  Genotype ssOnly;
  ssOnly.nsGenes = 0;
  ssOnly.alleles = {0.5f};
  ssOnly.substrates = {0};
  ssOnly.prodGenes = 0;
  // Symbiotic's mean term needs both an N and an S intake, so either alone leaves 50 - 12.5 - 5
  // instead of the fixture's 100 - 12.5 - 5.
  EXPECT_NEAR(after(make<SymbioticIncreaser>, nsOnly), 50 - 12.5 - 5, 1e-6);
  EXPECT_NEAR(after(make<SymbioticIncreaser>, ssOnly), 50 - 12.5 - 5, 1e-6);
  // A single gene costs less than 1e-10 of the group.
  EXPECT_NEAR(after(make<RubelIncreaserPenalty>, ssOnly), 37.5 - 0.001 * 37.5 * 37.5, 1e-6);
}

TEST(Increasers, StrongInhibitionKillsTheGroup) {
  Genotype genotype;
  genotype.alleles[1] = 2.0f;
  // An S allele of 2 subtracts 100 from the fixture's 150, where allele 0.5 subtracted 25, so the
  // loss is 50 × allele.
  EXPECT_NEAR(after(make<InhibitoryIncreaser>, genotype), 150 - 100 - 12.5 - 5, 1e-6);
  genotype.alleles[1] = 5.0f;  // 5 > 1 + 2 - 0.25 - 0.1
  EXPECT_EQ(after(make<InhibitoryIncreaser>, genotype), 0.0);
}

// The N gene feeds 2. The S genes on substrates 0 and 1 (allele 1, intakes 1 and 0.5) activate,
// the one on substrate 2 (allele 0.125, intake 4) inhibits: A = 1.5, I = 0.5, whatever the order.
TEST(SemiInhibitoryIncreaser, ClassifiesEverySpecificGeneByItsOwnSubstrate) {
  const ScopedSetting<int> activators(SemiInhibitoryIncreaser::numOfActivators, 2);
  // A = 1.5 and N intake 2 give √3, I = 0.5 gives the factor 1 - 0.5, and flow gives the factor
  // 0.75. The last step subtracts 0.001 × grown².
  const double grown = 50 * (1 + std::sqrt(3.0)) * (1 - 0.5) * 0.75;
  const double expected = grown - 0.001 * grown * grown;
  const struct {
    std::vector<int> substrates;
    std::vector<float> alleles;
  } orders[] = {{{1, 0, 1, 2}, {1.0f, 1.0f, 1.0f, 0.125f}},
                {{1, 0, 2, 1}, {1.0f, 1.0f, 0.125f, 1.0f}},
                {{1, 2, 1, 0}, {1.0f, 0.125f, 1.0f, 1.0f}}};
  for (const auto& order : orders) {
    Genotype genotype;
    genotype.ssGenes = 3;
    // The first entry stays the N gene on substrate 1; only the S genes are permuted.
    genotype.substrates = order.substrates;
    genotype.alleles = order.alleles;
    SCOPED_TRACE("S genes on " + std::to_string(order.substrates[1]) + ", " +
                 std::to_string(order.substrates[2]) + ", " + std::to_string(order.substrates[3]));
    EXPECT_NEAR(after(make<SemiInhibitoryIncreaser>, genotype), expected, 1e-6);
  }
}

TEST(SemiInhibitoryIncreaser, WithoutActivatorsEverySpecificGeneInhibits) {
  const ScopedSetting<int> activators(SemiInhibitoryIncreaser::numOfActivators, 0);
  // The fixture's S gene alone gives I = 0.5, and with no activators there is no square-root term,
  // so 50 × 0.5 × 0.75 = 18.75 before the quadratic loss.
  const double inhibited = 50 * (1 - 0.5) * 0.75;
  EXPECT_NEAR(after(make<SemiInhibitoryIncreaser>, Genotype()),
              inhibited - 0.001 * inhibited * inhibited, 1e-6);
}

struct AccessCase {
  const char* fault;
  std::vector<int> substrates;
  std::vector<float> alleles;
  const char* detail;
};

TEST(Increasers, MissingEntriesThrowOutOfRange) {
  // Each fault makes one at() call fail, and the expected detail is the index and size in that
  // vector's message.
  const AccessCase faults[] = {
      {"N substrate beyond nsCaptured",
       {5, 0},
       {1.0f, 0.5f},
       "(which is 5) >= this->size() (which is 2)"},
      {"S substrate beyond ssCaptured",
       {1, 3},
       {1.0f, 0.5f},
       "(which is 3) >= this->size() (which is 3)"},
      {"substrate number missing", {1}, {1.0f, 0.5f}, "(which is 1) >= this->size() (which is 1)"},
      {"allele missing", {1, 0}, {1.0f}, "(which is 1) >= this->size() (which is 1)"},
      // The captured amount is read before the allele.
      {"substrate and allele bad", {5, 0}, {}, "(which is 5) >= this->size() (which is 2)"},
  };
  const StrategyCase strategies[] = {
      {"Liebig", make<LiebigIncreaser>, 0},
      {"Liebig with penalty", make<LiebigIncreaserPenalty>, 0},
      {"Rubel with penalty", make<RubelIncreaserPenalty>, 0},
      {"symbiotic", make<SymbioticIncreaser>, 0},
      {"inhibitory", make<InhibitoryIncreaser>, 0},
      {"semi-inhibitory", make<SemiInhibitoryIncreaser>, 0},
  };
  for (const StrategyCase& strategy : strategies) {
    for (const AccessCase& fault : faults) {
      SCOPED_TRACE(std::string(strategy.name) + ": " + fault.fault);
      Genotype genotype;
      genotype.substrates = fault.substrates;
      genotype.alleles = fault.alleles;
      try {
        after(strategy.increaser, genotype);
        ADD_FAILURE() << "no exception";
      } catch (const std::out_of_range& error) {
        // The prefix and the "(which is N) >= this->size()" wording are those of libstdc++'s
        // vector::at, so these checks hold only with that standard library.
        EXPECT_EQ(std::string(error.what()).rfind("vector::_M_range_check", 0), 0u);
        EXPECT_NE(std::string(error.what()).find(fault.detail), std::string::npos) << error.what();
      }
    }
  }
}

TEST(Increasers, RidezAverNeedAnAllele) {
  Genotype genotype;
  genotype.alleles = {};
  EXPECT_THROW(after(make<RidezAverWOFeedback>, genotype), std::out_of_range);
  EXPECT_THROW(after(make<RidezAverFeedback>, genotype), std::out_of_range);
}

}  // namespace
