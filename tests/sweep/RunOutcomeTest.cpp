// What the sweep reads from a run's folder: the runner's manifest, the population series and the
// outcome computed from it, the runs' populations.csv, the sweep's own manifest, and how a
// runner's end is recorded.
#include <sys/wait.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempWorkDir.h"
#include "sweep/PopulationSeries.h"
#include "sweep/PopulationsTable.h"
#include "sweep/RunFolder.h"
#include "sweep/RunPool.h"
#include "sweep/RunResult.h"
#include "sweep/SweepManifest.h"

namespace {

void write(const std::string& file, const std::string& text) { std::ofstream(file) << text; }

const char* const kManifest = R"({
  "format": 1, "program": "microcosm", "version": "0.1.0",
  "outcome": {"status": "completed", "iteration": 7, "reason": ""},
  "iterations": 7, "ended": null,
  "recorded": {"every": 3, "first": 0, "last": 7},
  "warnings": 2,
  "events": {"mutation": {"script_fired": 1, "script_refused": 2, "random_fired": 3,
                          "random_refused": 4},
             "transfer": {"script_fired": 0, "script_refused": 0, "random_fired": 5,
                          "random_refused": 0}}
})";

TEST(RunResult, TakesIterationsAndTheRecordingRuleFromTheManifest) {
  TempWorkDir dir;
  write("run.json", kManifest);
  // Iterations 0, 3, 6 and the last one, 7; P2 appears at iteration 6.
  write("popSize.txt", "100\t\n50\t\n40\t8\t\n40\t9\t\n");
  write("dump.substr.txt", "NS\t1\tSS\t\n");
  const RunResult result = RunResult::read(".");
  ASSERT_TRUE(result.record);
  EXPECT_EQ(result.iterations, 7);
  EXPECT_EQ(result.record->warnings, 2);
  EXPECT_EQ(result.record->events.at("mutation").fired, 4);
  EXPECT_EQ(result.record->events.at("mutation").refused, 6);
  EXPECT_EQ(result.record->events.at("transfer").fired, 5);
  EXPECT_EQ(result.series.extinctions(10), (std::vector<long>{-1, 6}));
}

TEST(RunResult, ARunWithoutPopulationsIsAResult) {
  TempWorkDir dir;
  write("popSize.txt", "\n\n\n");
  write("dump.substr.txt", "NS\t1\tSS\t\nNS\t1\tSS\t\n");
  write("stdout.txt", "Ran 2 iterations with 0 populations. No population was created.\n");
  const RunResult result = RunResult::read(".");
  EXPECT_EQ(result.iterations, 2);
  EXPECT_TRUE(result.sizes.empty());
  EXPECT_EQ(result.series.populationCount(), 0u);
}

TEST(RunResult, WithoutManifestEarlyEmptyLinesStillCountAsIterations) {
  TempWorkDir dir;
  write("popSize.txt", "\n\n5\t\n6\t\n");
  write("dump.substr.txt", "NS\t1\tSS\t\n");
  EXPECT_EQ(RunResult::read(".").iterations, 3);
}

struct SteadyCase {
  const char* name;
  std::vector<long> iterations;
  std::vector<std::vector<double>> sizes;
  long window;
  bool settled;
  long settleIteration;
  double lastChange;
};

void PrintTo(const SteadyCase& c, std::ostream* out) { *out << c.name; }

class Steadiness : public ::testing::TestWithParam<SteadyCase> {};

TEST_P(Steadiness, IsJudgedOverTheFinalWindow) {
  const SteadyCase& c = GetParam();
  const PopulationSeries series(c.iterations, c.sizes);
  const PopulationSeries::Steadiness steady = series.steadiness(10, c.window, 1e-3);
  EXPECT_EQ(steady.settled, c.settled);
  EXPECT_EQ(steady.settleIteration, c.settleIteration);
  EXPECT_DOUBLE_EQ(steady.lastChange, c.lastChange);
}

INSTANTIATE_TEST_SUITE_P(
    Series, Steadiness,
    ::testing::Values(
        SteadyCase{"Constant", {0, 10, 20, 30}, {{100}, {100}, {100}, {100}}, 10, true, 0, 0},
        SteadyCase{"SettlesLate", {0, 10, 20, 30}, {{50}, {99}, {100}, {100}}, 10, true, 20, 0},
        SteadyCase{"StillMoving", {0, 10, 20, 30}, {{50}, {80}, {90}, {100}}, 10, false, 30, 0.1},
        SteadyCase{"WindowReachesBackToTheMove",
                   {0, 10, 20, 30}, {{50}, {99}, {100}, {100}}, 25, false, 20, 0.01},
        SteadyCase{"DeadPopulationsMustStayDead",
                   {0, 10, 20}, {{100, 50}, {100, 20}, {100, 5}}, 10, false, 20, 0},
        SteadyCase{"ANewcomerIsAChange",
                   {0, 10, 20}, {{100}, {100}, {100, 30}}, 10, false, 20, HUGE_VAL},
        SteadyCase{"AllDeadAfterTheLastExtinction",
                   {0, 10, 20, 30}, {{50}, {5}, {0}, {0}}, 10, true, 10, 0}));

TEST(PopulationSeries, ExtinctionIsTheFirstRecordedIterationBelowTheMinimalSize) {
  const PopulationSeries series({0, 5, 10, 12}, {{100, 3}, {9, 20}, {11, 20}, {0, 20, 1}});
  EXPECT_EQ(series.extinctions(10), (std::vector<long>{5, 0, 12}));
}

TEST(PopulationsTable, PutsEachRunsRowsBehindItsVariantAndSeedAlignedByColumnName) {
  PopulationsTable table;
  std::istringstream first(
      "population,kind,genes,origin,parents,created,extinct,final_size\r\n"
      "1,cell,N1+P1,declared,,0,,1e+06\r\n"
      "2,cell,N1,transfer,\"2+1\",40,55,0\r\n");
  std::istringstream second("population,genes,final_size\n1,\"N1,odd\",7\n");
  table.add("1", "3", first);
  table.add("2", "script", second);
  std::ostringstream out;
  table.write(out);
  EXPECT_EQ(out.str(),
            "variant,seed,population,kind,genes,origin,parents,created,extinct,final_size\r\n"
            "1,3,1,cell,N1+P1,declared,,0,,1e+06\r\n"
            "1,3,2,cell,N1,transfer,2+1,40,55,0\r\n"
            "2,script,1,,\"N1,odd\",,,,,7\r\n");
}

TEST(SweepManifest, ReadsBackWhatItWroteAndNamesWhatForbidsAResume) {
  TempWorkDir dir;
  SweepManifest manifest;
  manifest.version = "1.2.0";
  manifest.commandLine = {"microcosm-sweep", "s.txt", "--vary", "FLOW=\"0.1\""};
  manifest.runnerOptions = {"--every", "10"};
  manifest.axes = {{"FLOW", {"0.1", "0.2"}}};
  manifest.seeds = {"1", "2"};
  manifest.sessions = {{"2026-12-12T20:00:00Z", 2, {"a", "b"}}};
  manifest.write(".");
  const std::optional<SweepManifest> read = SweepManifest::read(".");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->commandLine, manifest.commandLine);
  EXPECT_EQ(read->axes.at(0).values, manifest.axes[0].values);
  EXPECT_EQ(read->seeds, manifest.seeds);
  EXPECT_EQ(read->sessions.at(0).ranks, 2);
  EXPECT_EQ(read->sessions.at(0).hosts, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(read->conflictWith(manifest), "");
  SweepManifest other = manifest;
  other.version = "1.3.0";
  EXPECT_NE(read->conflictWith(other).find("microcosm-sweep 1.2.0, this is 1.3.0"),
            std::string::npos);
  other = manifest;
  other.runnerOptions = {"--every", "5"};
  EXPECT_NE(read->conflictWith(other).find("options"), std::string::npos);
}

struct EndCase {
  const char* name;
  int waitStatus;
  const char* status;
  bool retry;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class RunnerEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(RunnerEnd, IsRecordedAndRetriedOnlyWhenItSaysNothingOfTheScript) {
  TempWorkDir dir;
  write("popSize.txt", "100\t\n100\t\n");
  write("dump.substr.txt", "NS\t1\tSS\t\n");
  write("log.txt", GetParam().status == std::string("warnings")
                       ? "Iter 0:\tseed 3\nWarning! Script line 4: odd\n"
                       : "Iter 0:\tseed 3\n");
  const RunMarker marker = RunFolder(".").record(GetParam().waitStatus, 1.5, "here", 1);
  EXPECT_EQ(marker.status, GetParam().status);
  EXPECT_EQ(marker.retry, GetParam().retry);
  EXPECT_EQ(RunFolder(".").marker()->status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunnerEnd,
    ::testing::Values(EndCase{"Clean", W_EXITCODE(0, 0), "ok", false},
                      EndCase{"CleanWithWarnings", W_EXITCODE(0, 0), "warnings", false},
                      EndCase{"ScriptError", W_EXITCODE(1, 0), "failed", false},
                      EndCase{"Strict", W_EXITCODE(4, 0), "failed", false},
                      EndCase{"FilesNotWritten", W_EXITCODE(3, 0), "failed", true},
                      EndCase{"Killed", W_EXITCODE(0, SIGKILL), "failed", true},
                      EndCase{"Crashed", W_EXITCODE(0, SIGSEGV), "failed", true},
                      EndCase{"LostStatus", RunPool::kLostStatus, "failed", true},
                      EndCase{"StoppedFromOutside", W_EXITCODE(143, 0), "interrupted", true},
                      EndCase{"StoppedAfterAsked", W_EXITCODE(5, 0), "interrupted", true}));

TEST(RunFolder, DeletesOnlyFoldersItMade) {
  TempWorkDir dir;
  std::filesystem::create_directories("mine");
  write("mine/data.txt", "precious");
  const RunFolder folder("mine");
  EXPECT_TRUE(folder.foreign());
  EXPECT_THROW(folder.prepare({"DECLARE", "END DECLARE"}, std::nullopt), std::runtime_error);
  EXPECT_TRUE(std::filesystem::exists("mine/data.txt"));
  const RunFolder made("made");
  made.prepare({"DECLARE", "END DECLARE"}, std::nullopt);
  EXPECT_FALSE(made.foreign());
  EXPECT_NO_THROW(made.prepare({"DECLARE", "END DECLARE"}, std::nullopt));
}

}  // namespace
