/*
 * Checks how MiraHistory records a run: each population-size recording is echoed to standard
 * output as one tab-separated line and added both to a whole-list log and to one series per
 * population. Substrate concentrations are kept per recording, and events are echoed to standard
 * error as they arrive and written out later in order. A horizontal transfer replaces the source's
 * latest size and starts a series for the new population.
 */
#include "control/MiraHistory.h"

#include <sstream>

#include <gtest/gtest.h>

#include "support/CerrCapture.h"

namespace {

using Series = std::vector<std::vector<double>>;

// An empty recording still prints an empty line and enters the log. A population that first
// appears in a later recording gets a series starting there, with no earlier values filled in.
TEST(MiraHistory, SizeRecordingsWriteALineAndGrowOneSeriesPerPopulation) {
  MiraHistory history;
  CoutCapture out;
  history.addPopulationsSizeStatistics({});
  history.addPopulationsSizeStatistics({1e6, 250});
  history.addPopulationsSizeStatistics({2e6, 0, 0.5});
  EXPECT_EQ(out.text(), "\n1e+06\t250\t\n2e+06\t0\t0.5\t\n");
  EXPECT_EQ(history.popSizeSeries, Series({{1e6, 2e6}, {250, 0}, {0.5}}));
  EXPECT_EQ(history.popSizesLog, Series({{}, {1e6, 250}, {2e6, 0, 0.5}}));
}

TEST(MiraHistory, AShorterSizeListIsRefused) {
  MiraHistory history;
  CoutCapture out;
  history.addPopulationsSizeStatistics({1, 2});
  CerrCapture err;
  // The refused list changes neither the series nor the log, and the warning gives both counts.
  history.addPopulationsSizeStatistics({3});
  EXPECT_EQ(err.text(), "Warning! 1 population sizes recorded for 2 populations (recording ignored)\n");
  EXPECT_EQ(history.popSizeSeries, Series({{1}, {2}}));
  EXPECT_EQ(history.popSizesLog.size(), 1u);
}

TEST(MiraHistory, ConcentrationsAreKeptPerRecording) {
  MiraHistory history;
  history.addNonspecificSubstratesStatistics({1.5f, 2});
  history.addSpecificSubstratesStatistics({});
  history.addNonspecificSubstratesStatistics({0});
  EXPECT_EQ(history.nsConcentrationsLog, (std::vector<std::vector<float>>{{1.5f, 2}, {0}}));
  EXPECT_EQ(history.ssConcentrationsLog, (std::vector<std::vector<float>>{{}}));
}

TEST(MiraHistory, EventsAreEchoedAndWrittenOutInOrder) {
  MiraHistory history;
  std::ostringstream none;
  history.outEvents(none);
  EXPECT_EQ(none.str(), "");
  CerrCapture err;
  // Each event goes to standard error immediately, as "Iter <iteration>:\t<text>", the same line
  // outEvents writes later.
  history.addEvent("Flow became 0.2 (was 0.1)", 50);
  history.addEvent("Virus 2 of size 1000 added", 51);
  const std::string lines = "Iter 50:\tFlow became 0.2 (was 0.1)\nIter 51:\tVirus 2 of size 1000 added\n";
  EXPECT_EQ(err.text(), lines);
  std::ostringstream file;
  history.outEvents(file);
  EXPECT_EQ(file.str(), lines);
}

TEST(MiraHistory, ATransferCorrectsTheSourceAndStartsASeriesForTheNewPopulation) {
  MiraHistory history;
  CoutCapture out;
  history.addPopulationsSizeStatistics({100, 7});
  // The source's 100 cells split into 40 kept and 60 moved: its latest value becomes 40, and a
  // third series starts at 60.
  history.resizePopSizesAfterHGT(0, 40, 60);
  EXPECT_EQ(history.popSizeSeries, Series({{40}, {7}, {60}}));
  history.addPopulationsSizeStatistics({41, 8, 61});
  EXPECT_EQ(history.popSizeSeries, Series({{40, 41}, {7, 8}, {60, 61}}));
  // A population without a series yet has nothing to correct.
  history.resizePopSizesAfterHGT(3, 1, 2);
  // A negative index is ignored too, so no series is added.
  history.resizePopSizesAfterHGT(-1, 1, 2);
  EXPECT_EQ(history.popSizeSeries.size(), 3u);
}

}  // namespace
