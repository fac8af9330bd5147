/*
 * Checks the spelling tables that MiraProcessor publishes for declaration keys. Each parameter key
 * belongs to one group of alternative spellings, and no spelling sits in two groups. The keys and
 * openers of population and phage blocks come in the listed order. groupOf looks a key up and
 * sorts its group, so each expected list is written alphabetically; a key that is no parameter
 * gives an empty group.
 */
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/MiraProcessor.h"

namespace {

using Keys = std::vector<std::string>;

// Scans the groups in table order and returns the first one holding key, sorted, so the table's
// own order does not matter. For example, "MIN_P_SIZE" gives {"MIN_POPULATION_SIZE",
// "MIN_POP_SIZE", "MIN_P_SIZE"}, because 'U' and 'O' sort before '_'.
Keys groupOf(const std::string& key) {
  for (const Keys& group : MiraProcessor::parameterKeys()) {
    if (std::find(group.begin(), group.end(), key) != group.end()) {
      Keys sorted = group;
      std::sort(sorted.begin(), sorted.end());
      return sorted;
    }
  }
  // A key found in no group, such as the block opener "POPULATION", gives an empty list, which the
  // cases for non-parameters expect.
  return {};
}

struct GroupCase {
  const char* key;
  Keys spellings;  // sorted
};

// Lets gtest print a case by its key alone in test names and failure messages.
void PrintTo(const GroupCase& c, std::ostream* out) { *out << c.key; }

class ParameterKeyGroup : public ::testing::TestWithParam<GroupCase> {};

TEST_P(ParameterKeyGroup, HoldsTheSpellingsOfOneParameter) {
  EXPECT_EQ(groupOf(GetParam().key), GetParam().spellings);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ParameterKeyGroup,
    ::testing::Values(
        GroupCase{"FLOW", {"FLOW"}},
        GroupCase{"MIN_P_SIZE", {"MIN_POPULATION_SIZE", "MIN_POP_SIZE", "MIN_P_SIZE"}},
        GroupCase{"COMSUB",
                  {"COMMON SUBSTRATE CONCENTRATION", "COMSUB", "COMSUBCONCENTRATION", "INFLOW_NS"}},
        GroupCase{"SUBSTRATES_NS", {"SUBSTRATES_NS"}},
        GroupCase{"SUBSTRATES_SS", {"SUBSTRATES_SS"}},
        GroupCase{"VOLUME", {"ENVIRONMENT_VOLUME", "ENV_VOLUME", "VOLUME"}},
        GroupCase{"NONSPEC", {"NONSPEC", "NONSPECIFIC", "NONSPECIFIC SUBSTRATES"}},
        GroupCase{"HGT_SS_PROB", {"HGT_SS_PROB", "HGT_SS_PROBABILITY", "HOR_SS_PROBABILITY"}},
        GroupCase{"BETA_MEAN_NS", {"BETA_MEAN_NS"}}, GroupCase{"RANDOM_SEED", {"RANDOM_SEED"}},
        GroupCase{"SIS_ACT", {"SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM", "SIS_ACT"}},
        GroupCase{"K_N_PHAGE", {"INFECTION_RATE", "K_N_PHAGE"}},
        GroupCase{"K_N_P", {"K_N_P", "PHAGE_LOSS_RATE"}},
        GroupCase{"BURST_NORM", {"BURST_NORM", "PHAGE_PER_CELL_NORM"}},
        // Block openers and commands are no parameters.
        GroupCase{"POPULATION", {}}, GroupCase{"PH", {}}, GroupCase{"ITERATE", {}}));

// Concatenates all groups and compares the total count with that of a sorted, deduplicated copy. A
// spelling listed twice, in one group or in two, makes the copy shorter and fails the test.
TEST(DeclarationKeys, EverySpellingBelongsToOneParameter) {
  Keys all;
  for (const Keys& group : MiraProcessor::parameterKeys())
    all.insert(all.end(), group.begin(), group.end());
  Keys unique = all;
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  EXPECT_EQ(unique.size(), all.size());
}

TEST(DeclarationKeys, BlockKeysAreThoseTheBlockParsersRead) {
  // Vectors compare element by element, so these expectations fix the order as well as the
  // content; true selects the phage block and false the population block.
  EXPECT_EQ(MiraProcessor::blockKeys(true), (Keys{"SIZE", "GENE_V"}));
  EXPECT_EQ(MiraProcessor::blockKeys(false),
            (Keys{"SIZE", "K_DEATH", "CPROD", "CCONS_NSP", "CCONS_SP", "INCREASER", "SYNTHESIZER",
                  "GENE_N", "GENE_S", "GENE_P", "GENE_I"}));
  EXPECT_EQ(MiraProcessor::blockOpeningKeys(false), (Keys{"P", "POP", "POPULATION"}));
  EXPECT_EQ(MiraProcessor::blockOpeningKeys(true), (Keys{"PH", "PHAGE", "PHAGE_POPULATION"}));
}

}  // namespace
