// The infection rates and the burst norm as declaration keys: how they are read, and the
// infection and lysis steps they set, checked against their closed forms.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "control/Settings.h"
#include "genetics/StochasticUtils.h"
#include "populations/PolymorphPopulation.h"
#include "support/ScriptRun.h"

namespace {

struct KeyCase {
  const char* line;
  double kNPhage, kNP;
  int norm;
  const char* warning;  // "" when the line is taken
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.line; }

class PhageConstantKey : public Run, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PhageConstantKey, IsReadLikeTheOtherSettings) {
  const KeyCase& c = GetParam();
  run({"DECLARE", c.line});
  EXPECT_EQ(Settings::K_N_PHAGE, c.kNPhage);
  EXPECT_EQ(Settings::K_N_P, c.kNP);
  EXPECT_EQ(Settings::PHAGE_PER_CELL_NORM, c.norm);
  const std::string expected = c.warning[0] == '\0' ? "" : std::string(c.warning) + "\n";
  EXPECT_EQ(log(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PhageConstantKey,
    ::testing::Values(
        KeyCase{"K_N_PHAGE = 3e-15", 3e-15, 2e-16, 1000, ""},
        KeyCase{"infection_rate = 0", 0, 2e-16, 1000, ""},
        KeyCase{"K_N_P = 5e-16", 2e-16, 5e-16, 1000, ""},
        KeyCase{"PHAGE_LOSS_RATE = 1e-14", 2e-16, 1e-14, 1000, ""},
        KeyCase{"PHAGE_PER_CELL_NORM = 50", 2e-16, 2e-16, 50, ""},
        KeyCase{"BURST_NORM = 7", 2e-16, 2e-16, 7, ""},
        KeyCase{"K_N_PHAGE = -1e-16", 2e-16, 2e-16, 1000,
                "Warning! Script line 2: K_N_PHAGE must lie between 0 and 1, not -1e-16 (ignored)"},
        KeyCase{"K_N_P = 2e-16x", 2e-16, 2e-16, 1000,
                "Warning! Script line 2: cannot read a value for K_N_P from \"2e-16x\" (ignored)"},
        KeyCase{"K_N_PHAGE = inf", 2e-16, 2e-16, 1000,
                "Warning! Script line 2: cannot read a value for K_N_PHAGE from \"inf\" (ignored)"},
        KeyCase{"PHAGE_PER_CELL_NORM = 0", 2e-16, 2e-16, 1000,
                "Warning! Script line 2: PHAGE_PER_CELL_NORM must be greater than 0, not 0 "
                "(ignored)"},
        KeyCase{"BURST_NORM = 2.5", 2e-16, 2e-16, 1000,
                "Warning! Script line 2: cannot read a value for BURST_NORM from \"2.5\" "
                "(ignored)"}));

// Like the other process-wide settings, a value stays for the next script of the process.
TEST_F(Run, PhageConstantsCarryOverToTheNextScriptOfTheProcess) {
  run({"DECLARE", "K_N_PHAGE = 4e-15", "K_N_P = 6e-16", "BURST_NORM = 9", "END DECLARE"});
  run({"DECLARE", "END DECLARE"});
  EXPECT_EQ(Settings::K_N_PHAGE, 4e-15);
  EXPECT_EQ(Settings::K_N_P, 6e-16);
  EXPECT_EQ(Settings::PHAGE_PER_CELL_NORM, 9);
}

// A host H that neither grows nor dies (no substrate, no flow, no death) and a phage of kind 1
// whose V allele is 2: what changes in an iteration is infection and lysis alone. P3 becomes
// the infected host cells.
Lines hostAndPhage(const Lines& constants) {
  Lines lines = {"DECLARE",          "NONSPECIFIC = 1", "SPECIFIC = 0",  "SUBSTRATES_NS = 0",
                 "SUBSTRATES_SS = 0", "VOLUME = 2",      "FLOW = 0",      "COMSUB = 0",
                 "RANDOM_SEED = 1"};
  lines.insert(lines.end(), constants.begin(), constants.end());
  const Lines community = {"POPULATION = 1", "SIZE = 1e8", "INCREASER = LIEBIG",
                           "GENE_N = 1; allele_values: 1; allele_concentrations: 1", "END POP",
                           "PHAGE = 2",      "SIZE = 1e9",
                           "GENE_V = 1; allele_values: 2; allele_concentrations: 1", "END PHAGE",
                           "END DECLARE"};
  lines.insert(lines.end(), community.begin(), community.end());
  return lines;
}

class PhageSteps : public Run {
 protected:
  double size(std::size_t iteration, std::size_t population) const {
    return processor->getHistory().popSizesLog.at(iteration).at(population);
  }
};

TEST_F(PhageSteps, InfectionFollowsTheRateConstantsWhenHostsAreNotSaturated) {
  Lines lines = hostAndPhage({"K_N_PHAGE = 3e-15", "K_N_P = 5e-16"});
  lines.push_back("ITERATE = 1");
  run(lines);
  const double contacts = 1e9 * 1e8 / 2;  // phages x hosts / V
  const double infected = 3e-15 * contacts;
  const double used = 5e-16 * contacts;
  ASSERT_EQ(processor->getPopulationSet().size(), 3u);
  EXPECT_DOUBLE_EQ(size(1, 2), infected);  // 150 cells
  EXPECT_DOUBLE_EQ(size(1, 0), 1e8 - infected);
  EXPECT_DOUBLE_EQ(size(1, 1), 1e9 - used);
}

class SaturatingLoss : public PhageSteps, public ::testing::WithParamInterface<const char*> {};

// Iteration 1 infects; in iteration 2 the one draw of the infected cells makes them virulent
// (share 0.1), and without phages used up (K_N_P = 0) joining cells leave that share alone;
// in iteration 3 the share lyses and releases lysed x W x norm particles, W = 2 here (to float
// precision: the model keeps shares and weights as floats).
TEST_F(PhageSteps, LysisReleasesLysedCellsTimesTheirWeightTimesTheBurstNorm) {
  Lines lines = hostAndPhage({"K_N_PHAGE = 3e-15", "K_N_P = 0", "PHAGE_PER_CELL_NORM = 7"});
  lines.push_back("ITERATE = 3");
  const StochasticUtils::ScriptedDraws draws({30, 31});
  run(lines);
  EXPECT_EQ(draws.taken(), 2u);
  const double lysed = static_cast<double>(0.1f) * size(2, 2);  // the share is a float
  ASSERT_GE(lysed, Settings::POPULATION_MIN_SIZE);
  EXPECT_NEAR(size(3, 1) - size(2, 1), lysed * 2 * 7, lysed * 2 * 7 * 1e-6);
}

// A phage loss rate that would use up more phages than there are uses up all of them: the
// scaled use must not leave a rounding remainder below 0, which would turn infection around.
TEST_P(SaturatingLoss, UsesUpEveryPhageAndLeavesNoNegativeCount) {
  Lines lines = hostAndPhage({"K_N_PHAGE = 3e-15", std::string("K_N_P = ") + GetParam()});
  lines.push_back("ITERATE = 2");
  run(lines);
  EXPECT_EQ(size(1, 1), 0) << GetParam();
  EXPECT_EQ(size(2, 1), 0) << GetParam();
  EXPECT_LE(size(2, 0), size(1, 0)) << GetParam();  // a negative count would give cells back
}

INSTANTIATE_TEST_SUITE_P(Rates, SaturatingLoss,
                         ::testing::Values("1e-5", "0.7", "1"));

}  // namespace
