#include "control/KeyAdvisor.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(KeyAdvisor, SuggestsOnlyPlausibleTypos) {
  const std::vector<std::string> known = {"FLOW", "VOLUME", "SUBSTRATES_NS", "SUBSTRATES_SS"};
  EXPECT_EQ(KeyAdvisor::closest("FLOWRATE", known), "FLOW");
  EXPECT_EQ(KeyAdvisor::closest("FLOWS", known), "FLOW");
  EXPECT_EQ(KeyAdvisor::closest("VOLUM", known), "VOLUME");
  EXPECT_EQ(KeyAdvisor::closest("SUBSTRATE_SS", known), "SUBSTRATES_SS");
  EXPECT_EQ(KeyAdvisor::closest("XYZ", known), "");
}

// A key is suggested up to a third of the unknown key's length of edits away, and not one edit
// further, wherever the edits lie: at the start, at the end, on both sides, or shifting the key.
TEST(KeyAdvisor, SuggestsKeysUpToTheAllowedDistanceAndNoFurther) {
  const std::vector<std::string> known = {"SUBSTRATES_NS", "BETA_MEAN_NS", "ABCDEFGHIJKL"};
  const struct {
    const char* key;
    const char* expected;
  } cases[] = {
      {"XXXXTRATES_NS", "SUBSTRATES_NS"},   // 4 substitutions, 4 allowed
      {"XXXXXTRATES_NS", ""},               // 5 edits, 4 allowed
      {"XXSTRATES_NSXX", ""},               // 2 substitutions and 3 insertions, 4 allowed
      {"SUBSTRATES_XXXX", "SUBSTRATES_NS"}, // 2 substitutions and 2 insertions, 5 allowed
      {"CDEFGHIJKLMN", "ABCDEFGHIJKL"},     // shifted by two: 4 edits, 4 allowed
      {"DEFGHIJKLMNO", ""},                 // shifted by three: 6 edits, 4 allowed
      {"XBCDEFGHIJKLMNOP", "ABCDEFGHIJKL"}, // 1 substitution and 4 insertions, 5 allowed
      {"XYZXYZXYZXYZXYZXYZXYZXYZXYZXYZXYZXYZ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyAdvisor::closest(c.key, known), c.expected) << c.key;
}

}  // namespace
