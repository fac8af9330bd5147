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

}  // namespace
