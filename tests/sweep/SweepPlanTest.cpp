/*
 * Checks how a SweepPlan crosses a VariantScript with a SweepGrid of varied keys and cases and
 * with a list of seeds. Each test builds a plan, then reads back its run names, its varied and
 * case values, and the rewritten script of a run by index. Grids the plan refuses must throw
 * std::invalid_argument from the constructor, with a message naming the problem. The last test
 * covers how SweepProgress counts runs done and failed, and how it estimates the time left.
 */
#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sweep/SweepPlan.h"
#include "sweep/SweepProgress.h"

namespace {

using Lines = std::vector<std::string>;

// FLOW sits at index 1 and RANDOM_SEED at index 2, the positions the tests read back after
// rewriting.
const Lines kScript = {"DECLARE", "FLOW = 0.1", "RANDOM_SEED = 5", "END DECLARE", "ITERATE = 1"};

// Two FLOW values, so any plan built on this grid has two variants.
SweepGrid flows() {
  SweepGrid grid;
  grid.add("FLOW=0.2");
  grid.add("FLOW=0.3");
  return grid;
}

TEST(SweepPlan, RunsEveryVariantWithEverySeedInOrder) {
  // Seeds are given as {3, 1}, but the expected names list them ascending within each variant,
  // with variants outermost: 2 variants × 2 seeds = 4 runs, so run 3 is "2-3", variant 2 with seed
  // 3.
  const SweepPlan plan(VariantScript(kScript), flows(), {3, 1});
  ASSERT_EQ(plan.size(), 4u);
  const std::vector<std::string> names = {plan.run(0).name, plan.run(1).name, plan.run(2).name,
                                          plan.run(3).name};
  EXPECT_EQ(names, (std::vector<std::string>{"1-1", "1-3", "2-1", "2-3"}));
  // values() holds only the grid's varied values, not the seed.
  EXPECT_EQ(plan.values(3), (std::vector<std::string>{"0.3"}));
  EXPECT_EQ(plan.script(3),
            (Lines{"DECLARE", "FLOW = 0.3", "RANDOM_SEED = 3", "END DECLARE", "ITERATE = 1"}));
}

TEST(SweepPlan, WithoutSeedsKeepsTheScriptsOwn) {
  // With no seeds there is one run per variant, named "<variant>-script", and it keeps the
  // script's own RANDOM_SEED of 5.
  const SweepPlan plan(VariantScript(kScript), flows(), {});
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan.run(1).name, "2-script");
  EXPECT_EQ(plan.run(1).seed, "5");
  EXPECT_EQ(plan.script(1)[2], "RANDOM_SEED = 5");
}

TEST(SweepPlan, RefusesUnknownKeysAndAVariedSeedWithSeeds) {
  SweepGrid unknown;
  unknown.add("FLOWS=1");
  // FLOWS is not a key of the script, so the plan refuses it at construction.
  EXPECT_THROW(SweepPlan(VariantScript(kScript), unknown, {}), std::invalid_argument);
  SweepGrid seeds;
  // Varying the seed is accepted in lower case when no seeds are given; with seeds it would clash
  // with them and is refused.
  seeds.add("random_seed=4");
  EXPECT_NO_THROW(SweepPlan(VariantScript(kScript), seeds, {}));
  EXPECT_THROW(SweepPlan(VariantScript(kScript), seeds, {1}), std::invalid_argument);
}

TEST(SweepPlan, CasesSetDeclarationAndBlockKeysAndFillPlaceholders) {
  // P1 and P2 name the first and second POPULATION blocks; the second has no SIZE line, so setting
  // P2.SIZE must insert one before its END POP.
  const VariantScript script({"DECLARE", "FLOW = 0.1", "POPULATION = 1", "SIZE = 1", "END POP",
                              "POPULATION = 2", "END POP", "END DECLARE", "ITERATE = {STEPS}"});
  SweepGrid grid;
  grid.add("FLOW=0.2");
  grid.add("FLOW=0.3");
  // Each case sets several keys together and is crossed with the two FLOW values. Run 2 has FLOW
  // 0.2 with case 2, so cases vary slowest: runs 0 and 1 take case 1 with FLOW 0.2 and 0.3, runs 2
  // and 3 take case 2.
  grid.addCase("P1.SIZE=0,P2.SIZE=1e6,STEPS=5");
  grid.addCase("P1.SIZE=1e6,P2.SIZE=0,STEPS=7");
  const SweepPlan plan(script, grid, {});
  ASSERT_EQ(plan.size(), 4u);
  EXPECT_EQ(plan.script(2), (Lines{"DECLARE", "FLOW = 0.2", "POPULATION = 1", "SIZE = 1e6",
                                   "END POP", "POPULATION = 2", "SIZE = 0", "END POP",
                                   "END DECLARE", "ITERATE = 7"}));
  EXPECT_EQ(plan.values(2), (std::vector<std::string>{"0.2"}));
  // caseOf counts from 1, and caseValues keeps the order the case wrote its keys in.
  EXPECT_EQ(plan.caseOf(2), 2u);
  EXPECT_EQ(plan.caseValues(2), (std::vector<std::string>{"1e6", "0", "7"}));
  SweepGrid seeded;
  // A case that sets RANDOM_SEED clashes with the seed list just as a varied seed does.
  seeded.addCase("RANDOM_SEED=4,FLOW=1");
  EXPECT_THROW(SweepPlan(VariantScript(kScript), seeded, {1}), std::invalid_argument);
}

// A grid the plan must refuse: its test name, its entries (a "case:" prefix marks a case), and a
// piece of the expected message.
struct RefusedGrid {
  const char* name;
  std::vector<const char*> vary;
  const char* message;
};

// Lets gtest print a parameter by its name instead of its bytes.
void PrintTo(const RefusedGrid& c, std::ostream* out) { *out << c.name; }

class RefusedPlan : public ::testing::TestWithParam<RefusedGrid> {};

TEST_P(RefusedPlan, IsNamedBeforeAnythingRuns) {
  const VariantScript script({"DECLARE", "COMSUB = 5", "POPULATION = 1", "SIZE = 1",
                              "END POP", "END DECLARE", "ITERATE = {STEPS}"});
  SweepGrid grid;
  for (const std::string vary : GetParam().vary) {
    // The 5 characters of "case:" are cut off before the rest is handed to addCase.
    if (vary.rfind("case:", 0) == 0) {
      grid.addCase(vary.substr(5));
    } else {
      grid.add(vary);
    }
  }
  try {
    // Building the plan alone must throw, before any run could start.
    SweepPlan(script, grid, {});
    FAIL() << "accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
        << error.what();
  }
}

// Every grid except UnfilledPlaceholder supplies STEPS, because the script's {STEPS} placeholder
// must be filled. COMSUB and INFLOW_NS are two spellings of one key, and P01 names the same
// population as P1.
INSTANTIATE_TEST_SUITE_P(
    Grids, RefusedPlan,
    ::testing::Values(
        RefusedGrid{"Alias",
                    {"STEPS=1", "COMSUB=5", "COMSUB=10", "INFLOW_NS=20"},
                    "--vary COMSUB and --vary INFLOW_NS name the same key"},
        RefusedGrid{"PaddedNumber",
                    {"STEPS=1", "P1.SIZE=5", "P01.SIZE=6"},
                    "--vary P1.SIZE and --vary P01.SIZE name the same key (P1.SIZE)"},
        RefusedGrid{"UnfilledPlaceholder",
                    {"COMSUB=5"},
                    "placeholder {STEPS} is filled by no --vary STEPS=VALUE"},
        RefusedGrid{"UnknownName", {"STEPS=1", "STEP=2"}, "(did you mean STEPS?)"},
        RefusedGrid{"AliasInACase",
                    {"STEPS=1", "COMSUB=5", "case:INFLOW_NS=20"},
                    "--vary COMSUB and --case INFLOW_NS name the same key"},
        RefusedGrid{"UnknownCaseKey", {"case:STEPS=1,P2.SIZE=3"}, "P2.SIZE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SweepProgress, EstimatesTheTimeLeftFromTheRunsOfThisSession) {
  const auto start = SweepProgress::Clock::now();
  // The first line shows 2 of 10 done and 1 failed before this session. The running count is
  // passed to line() on each call. No estimate appears until a run of this session has finished.
  SweepProgress progress(10, 2, 1, start);
  EXPECT_EQ(progress.line(2, start), "2/10 runs done, 1 failed, 2 running");
  // Of these two finishes, one is counted as failed, raising the failures from 1 to 2.
  progress.finished(true);
  progress.finished(false);
  // 2 runs in 30 s: 6 left take 90 s.
  EXPECT_EQ(progress.line(1, start + std::chrono::seconds(30)),
            "4/10 runs done, 2 failed, 1 running, about 1m30s left");
  // doneNow counts only the two runs finished in this session, not the two done before.
  EXPECT_EQ(progress.doneNow(), 2u);
}

}  // namespace
