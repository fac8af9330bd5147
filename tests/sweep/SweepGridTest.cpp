#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sweep/SweepGrid.h"

namespace {

SweepGrid grid(const std::vector<std::string>& options) {
  SweepGrid result;
  for (const std::string& option : options) result.add(option);
  return result;
}

std::string describe(const std::vector<Assignment>& variant) {
  std::string text;
  for (const Assignment& a : variant) text += a.key + "=" + a.value + ";";
  return text;
}

TEST(SweepGrid, VariantsAreTheProductWithTheLastNamedAxisFastest) {
  const SweepGrid g = grid({"FLOW=0.1", "comsub = 5, 3", "FLOW=0.2", "COMSUB=10", "P2.SIZE=1e6"});
  EXPECT_EQ(g.keys(), (std::vector<std::string>{"FLOW", "comsub", "P2.SIZE"}));
  ASSERT_EQ(g.variantCount(), 4u);
  EXPECT_EQ(describe(g.variant(0)), "FLOW=0.1;comsub=5, 3;P2.SIZE=1e6;");
  EXPECT_EQ(describe(g.variant(1)), "FLOW=0.1;comsub=10;P2.SIZE=1e6;");
  EXPECT_EQ(describe(g.variant(2)), "FLOW=0.2;comsub=5, 3;P2.SIZE=1e6;");
  EXPECT_EQ(describe(g.variant(3)), "FLOW=0.2;comsub=10;P2.SIZE=1e6;");
  EXPECT_THROW(g.variant(4), std::out_of_range);
}

TEST(SweepGrid, WithoutAxesThereIsOneVariantThatChangesNothing) {
  const SweepGrid g;
  EXPECT_EQ(g.variantCount(), 1u);
  EXPECT_TRUE(g.variant(0).empty());
}

class BadVary : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadVary, IsRefusedWithTheOptionNamed) {
  try {
    grid(GetParam());
    FAIL() << "accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("--vary"), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Options, BadVary,
                         ::testing::Values(std::vector<std::string>{"FLOW"},
                                           std::vector<std::string>{"=0.1"},
                                           std::vector<std::string>{"  =0.1"},
                                           std::vector<std::string>{"FLOW=0.1", "flow=0.1"},
                                           std::vector<std::string>{"FLOW=0.1\nITERATE=5"}));

TEST(SweepGrid, RefusesAProductBeyondTheBound) {
  SweepGrid g;
  for (int v = 0; v < 1000; ++v) g.add("A=" + std::to_string(v));
  for (int v = 0; v < 1000; ++v) g.add("B=" + std::to_string(v));
  EXPECT_EQ(g.variantCount(), SweepGrid::kMaxVariants);
  EXPECT_THROW(g.add("B=x"), std::invalid_argument);
  EXPECT_THROW(g.add("C=1"), std::invalid_argument);
}

}  // namespace
