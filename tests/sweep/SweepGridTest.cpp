/*
 * Checks how SweepGrid turns --vary and --case values into variants. --vary values gather into one
 * axis per key, matched without regard to letter case and spelled as first given; variants are the
 * product of the axes, with the last-named axis changing fastest. Each --case sets the same keys
 * in one go and forms one more axis, crossed with the --vary axes and changing slowest. Bad input
 * throws std::invalid_argument whose message names the option, and indexes past the last variant
 * throw std::out_of_range.
 */
#include <ostream>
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
  // "comsub" and "COMSUB" share one axis, spelled as first seen. Spaces around the key and the
  // value are dropped, but the inner space of "5, 3" stays. P2.SIZE has a single value, so it
  // doubles nothing: 2 x 2 x 1 = 4 variants.
  const SweepGrid g = grid({"FLOW=0.1", "comsub = 5, 3", "FLOW=0.2", "COMSUB=10", "P2.SIZE=1e6"});
  EXPECT_EQ(g.keys(), (std::vector<std::string>{"FLOW", "comsub", "P2.SIZE"}));
  ASSERT_EQ(g.variantCount(), 4u);
  EXPECT_EQ(describe(g.variant(0)), "FLOW=0.1;comsub=5, 3;P2.SIZE=1e6;");
  EXPECT_EQ(describe(g.variant(1)), "FLOW=0.1;comsub=10;P2.SIZE=1e6;");
  EXPECT_EQ(describe(g.variant(2)), "FLOW=0.2;comsub=5, 3;P2.SIZE=1e6;");
  EXPECT_EQ(describe(g.variant(3)), "FLOW=0.2;comsub=10;P2.SIZE=1e6;");
  // Indexes run 0 to variantCount()-1.
  EXPECT_THROW(g.variant(4), std::out_of_range);
}

// An empty grid still gives one variant with no assignments, so a sweep without --vary runs the
// script once per seed.
TEST(SweepGrid, WithoutAxesThereIsOneVariantThatChangesNothing) {
  const SweepGrid g;
  EXPECT_EQ(g.variantCount(), 1u);
  EXPECT_TRUE(g.variant(0).empty());
}

class BadVary : public ::testing::TestWithParam<std::vector<std::string>> {};

// Each refused --vary must name the option in its message.
TEST_P(BadVary, IsRefusedWithTheOptionNamed) {
  try {
    grid(GetParam());
    FAIL() << "accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("--vary"), std::string::npos) << error.what();
  }
}

// Refused: no '=', an empty or blank key, the same value given twice under differently cased keys,
// and a value that spans lines.
INSTANTIATE_TEST_SUITE_P(Options, BadVary,
                         ::testing::Values(std::vector<std::string>{"FLOW"},
                                           std::vector<std::string>{"=0.1"},
                                           std::vector<std::string>{"  =0.1"},
                                           std::vector<std::string>{"FLOW=0.1", "flow=0.1"},
                                           std::vector<std::string>{"FLOW=0.1\nITERATE=5"}));

// Adds the --vary values first, then each --case string as one case.
SweepGrid withCases(const std::vector<std::string>& vary, const std::vector<std::string>& cases) {
  SweepGrid result = grid(vary);
  for (const std::string& linked : cases) result.addCase(linked);
  return result;
}

TEST(SweepGrid, CasesAreOneAxisCrossedWithTheOthersAndVarySlowest) {
  // Three cases times two flows gives six variants. Each variant lists the --vary assignments
  // before the case keys.
  const SweepGrid g = withCases({"FLOW=0.1", "FLOW=0.2"},
                                {"P1.SIZE=0, P2.SIZE = 1e6", "p2.size=0,P1.SIZE=1e6",
                                 "p1.size=5,P2.SIZE=2,3"});
  // Case keys keep the spelling of the first case, and later cases are reordered to match, so
  // "p2.size=0,P1.SIZE=1e6" yields P1.SIZE=1e6;P2.SIZE=0.
  EXPECT_EQ(g.caseKeys(), (std::vector<std::string>{"P1.SIZE", "P2.SIZE"}));
  ASSERT_EQ(g.variantCount(), 6u);
  EXPECT_EQ(describe(g.variant(0)), "FLOW=0.1;P1.SIZE=0;P2.SIZE=1e6;");
  EXPECT_EQ(describe(g.variant(1)), "FLOW=0.2;P1.SIZE=0;P2.SIZE=1e6;");
  EXPECT_EQ(describe(g.variant(2)), "FLOW=0.1;P1.SIZE=1e6;P2.SIZE=0;");
  // "2,3" stays one value for P2.SIZE.
  EXPECT_EQ(describe(g.variant(5)), "FLOW=0.2;P1.SIZE=5;P2.SIZE=2,3;");
  // Case numbers start at 1: variants 0 and 1 both use case 1, and variant 2 is the first with
  // case 2.
  EXPECT_EQ(g.caseOf(1), 1u);
  EXPECT_EQ(g.caseOf(2), 2u);
  // Variant 3 is FLOW=0.2 with case 2; its values come in caseKeys order.
  EXPECT_EQ(g.caseValues(3), (std::vector<std::string>{"1e6", "0"}));
  // Without cases, caseOf gives 0 and caseValues is empty.
  EXPECT_EQ(grid({"FLOW=0.1"}).caseOf(0), 0u);
  EXPECT_TRUE(grid({"FLOW=0.1"}).caseValues(0).empty());
}

TEST(SweepGrid, CasesAloneAreTheVariants) {
  // The second case's COMSUB value keeps all its commas, the empty piece included.
  const SweepGrid g = withCases({}, {"FLOW=0.1,COMSUB=5", "FLOW=0.2,COMSUB=10,2.5,,1"});
  ASSERT_EQ(g.variantCount(), 2u);
  EXPECT_EQ(describe(g.variant(1)), "FLOW=0.2;COMSUB=10,2.5,,1;");
}

// A test name, the --vary and --case inputs, and a piece of the expected error message.
struct BadCaseOptions {
  const char* name;
  std::vector<std::string> vary;
  std::vector<std::string> cases;
  const char* message;
};

void PrintTo(const BadCaseOptions& c, std::ostream* out) { *out << c.name; }

class BadCase : public ::testing::TestWithParam<BadCaseOptions> {};

// Each refused case input must produce a message containing the expected fault.
TEST_P(BadCase, IsRefusedWithTheOptionAndTheFaultNamed) {
  try {
    withCases(GetParam().vary, GetParam().cases);
    FAIL() << "accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
        << error.what();
  }
}

// Listing the same keys in another order, as in Repeated, still matches case 1 and is refused.
// Each case is named through its name field.
INSTANTIATE_TEST_SUITE_P(
    Options, BadCase,
    ::testing::Values(
        BadCaseOptions{"Empty", {}, {" "}, "--case  : expected KEY=VALUE[,KEY=VALUE...]"},
        BadCaseOptions{"NoValue", {}, {"FLOW"}, "--case FLOW: expected KEY=VALUE"},
        BadCaseOptions{"KeyWithoutValue", {}, {"P1.SIZE=0,P2.SIZE"}, "(P2.SIZE has no =VALUE)"},
        BadCaseOptions{"NoKey", {}, {"FLOW=1,=2"}, "--case FLOW=1,=2: expected KEY=VALUE"},
        BadCaseOptions{"LeadingComma", {}, {",FLOW=1"}, "--case ,FLOW=1: expected KEY=VALUE"},
        BadCaseOptions{"KeyTwice", {}, {"FLOW=1,flow=2"}, "--case FLOW=1,flow=2: flow is given twice"},
        BadCaseOptions{"OtherKeys",
                       {},
                       {"FLOW=1,COMSUB=2", "FLOW=2,VOLUME=3"},
                       "--case FLOW=2,VOLUME=3: every case must set the same keys, FLOW, COMSUB"},
        BadCaseOptions{"FewerKeys", {}, {"FLOW=1,COMSUB=2", "FLOW=2"}, "the same keys"},
        BadCaseOptions{"AlsoVaried", {"FLOW=1"}, {"COMSUB=1,flow=2"}, "flow is a --vary key too"},
        BadCaseOptions{"Repeated", {}, {"FLOW=1,COMSUB=2", "COMSUB=2,FLOW=1"}, "repeats case 1"},
        BadCaseOptions{"LineBreak", {}, {"FLOW=1\nITERATE=5"}, "a value cannot span lines"}),
    [](const auto& info) { return std::string(info.param.name); });

// A key already set by --case is refused for --vary, whatever its letter case, with this exact
// message.
TEST(SweepGrid, AKeyOfTheCasesCannotBeVariedToo) {
  SweepGrid g;
  g.addCase("FLOW=1");
  try {
    g.add("flow=2");
    FAIL() << "accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "--vary flow: flow is set by --case too; give its values in one of them");
  }
}

// 1000 A values times 1000 B values reaches kMaxVariants exactly, so another B value, or any new
// axis, pushes the product past the bound and throws.
TEST(SweepGrid, RefusesAProductBeyondTheBound) {
  SweepGrid g;
  for (int v = 0; v < 1000; ++v) g.add("A=" + std::to_string(v));
  for (int v = 0; v < 1000; ++v) g.add("B=" + std::to_string(v));
  EXPECT_EQ(g.variantCount(), SweepGrid::kMaxVariants);
  EXPECT_THROW(g.add("B=x"), std::invalid_argument);
  EXPECT_THROW(g.add("C=1"), std::invalid_argument);
  // One case adds no variant, a second doubles them.
  g.addCase("C=1");
  EXPECT_THROW(g.addCase("C=2"), std::invalid_argument);
}

}  // namespace
