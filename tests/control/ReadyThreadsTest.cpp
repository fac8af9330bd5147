/*
 * Checks the reading of Linux load-average and per-process stat text. inLoadAverage takes the
 * count before the slash in the fourth field and gives -1 when that field has no slash or is
 * missing. isRunning reads the state letter after the last closing parenthesis, so a command name
 * that holds ") R" or ") S" cannot mislead it.
 */
#include "control/ReadyThreads.h"

#include <gtest/gtest.h>

#include <string>

// One line of load-average text with the ready count it must give, or -1 when none can be read.
struct LoadAverageCase {
  std::string text;
  int ready;
};

class LoadAverageText : public testing::TestWithParam<LoadAverageCase> {};

TEST_P(LoadAverageText, GivesTheReadyThreadsOfTheFourthField) {
  EXPECT_EQ(ReadyThreads::inLoadAverage(GetParam().text), GetParam().ready) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(ReadyThreads, LoadAverageText,
                         testing::Values(LoadAverageCase{"0.52 0.58 0.59 3/467 12345\n", 3},
                                         LoadAverageCase{"13.38 13.20 10.35 13/222 28906", 13},
                                         LoadAverageCase{"0.52 0.58 0.59 3 467 12345", -1},
                                         LoadAverageCase{"0.52 0.58 0.59", -1},
                                         LoadAverageCase{"", -1}));

TEST(ReadyThreads, TheStateFollowsTheLastParenthesisOfTheCommandName) {
  EXPECT_TRUE(ReadyThreads::isRunning("28906 (microcosm) R 1 28906 0 0"));
  EXPECT_FALSE(ReadyThreads::isRunning("28907 (microcosm) S 1 28906 0 0"));
  // The real state follows the last ")", here S, so the R inside the name does not count; the next
  // line is the reverse case.
  EXPECT_FALSE(ReadyThreads::isRunning("28908 (odd) R name) S 1 28906"));
  EXPECT_TRUE(ReadyThreads::isRunning("28909 (odd) S name) R 1 28906"));
  EXPECT_FALSE(ReadyThreads::isRunning(""));
}

#if defined(__linux__)
// Runs only on Linux and asks just that the count is not negative.
TEST(ReadyThreads, LinuxTellsHowManyThreadsOfOtherProcessesAreReady) {
  EXPECT_GE(ReadyThreads::ofOtherProcesses(), 0);
}
#endif
