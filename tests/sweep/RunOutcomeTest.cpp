// What the sweep reads from a run's folder: the runner's manifest, the population series and the
// outcome computed from it, the runs' populations.csv, the sweep's own manifest, and how a
// runner's end is recorded.
#include <sys/wait.h>

#include <cmath>
#include <csignal>
#include <filesystem>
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

// A run.json of tests/data/run_json into the working directory.
void useManifest(const std::string& fixture) {
  // RUN_JSON_DIR comes from the build; copy_file throws if run.json already exists, so call this
  // before any write of run.json.
  std::filesystem::copy_file(std::filesystem::path(RUN_JSON_DIR) / (fixture + ".json"),
                             RunManifestRecord::kFileName);
}

// A completed run of 7 iterations, recorded every 3 iterations from 0, with 2 warnings and event
// counts split by trigger.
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
  // The reader adds the triggers: script 1 + random 3 = 4 mutations fired, and 2 + 4 = 6 refused.
  EXPECT_EQ(result.record->events.at("mutation").fired, 4);
  EXPECT_EQ(result.record->events.at("mutation").refused, 6);
  EXPECT_EQ(result.record->events.at("transfer").fired, 5);
  // P1's last size, 40, never falls below 10, so it gets -1; P2 first appears at iteration 6 with
  // 8, which is below 10, so it gets 6.
  EXPECT_EQ(result.series.extinctions(10), (std::vector<long>{-1, 6}));
}

TEST(RunResult, ARunWithoutPopulationsIsAResult) {
  TempWorkDir dir;
  // Empty lines mean that no population existed; three lines still give iterations 2 and no sizes.
  write("popSize.txt", "\n\n\n");
  write("dump.substr.txt", "NS\t1\tSS\t\nNS\t1\tSS\t\n");
  write("stdout.txt", "Ran 2 iterations with 0 populations. No population was created.\n");
  const RunResult result = RunResult::read(".");
  EXPECT_EQ(result.iterations, 2);
  EXPECT_TRUE(result.sizes.empty());
  EXPECT_EQ(result.series.populationCount(), 0u);
}

// A killed runner leaves run.json saying "running" (iterations 0, "last": null) and its files
// as far as they grew, the last line maybe cut by the kill.
TEST(RunResult, AKilledRunIsReadWithEveryWholeLineItRecorded) {
  TempWorkDir dir;
  useManifest("killed");
  // The last line lacks its newline and is dropped, which leaves three whole lines.
  write("popSize.txt", "100\t\n90\t\n80\t5\t\n70\t");
  // The cut line "NS\t3" is dropped, so the substrates come from the line before it.
  write("dump.substr.txt", "NS\t1\tSS\t\nNS\t2\tSS\t\nNS\t3");
  const RunResult result = RunResult::read(".");
  // Iterations 0, 10 and 20 at every 10.
  EXPECT_EQ(result.iterations, 20);
  EXPECT_EQ(result.sizes, (std::vector<std::string>{"80", "5"}));
  EXPECT_EQ(result.nonspecific, (std::vector<std::string>{"2"}));
  // P2 first appears at iteration 20 with size 5, which is below 10.
  EXPECT_EQ(result.series.extinctions(10), (std::vector<long>{-1, 20}));
}

TEST(RunResult, WithoutManifestEarlyEmptyLinesStillCountAsIterations) {
  TempWorkDir dir;
  write("popSize.txt", "\n\n5\t\n6\t\n");
  write("dump.substr.txt", "NS\t1\tSS\t\n");
  // Without run.json every line is one iteration, empty or not: four lines are iterations 0 to 3.
  EXPECT_EQ(RunResult::read(".").iterations, 3);
}

// settleIteration is the iteration of the last change above the tolerance, or the first iteration
// when there is none; lastChange is the relative change reported for the window.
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
  // The 10 is the same threshold as in extinctions: a size below it counts as dead. The window
  // ends at the last iteration, and the tolerance is 1e-3.
  const PopulationSeries::Steadiness steady = series.steadiness(10, c.window, 1e-3);
  EXPECT_EQ(steady.settled, c.settled);
  EXPECT_EQ(steady.settleIteration, c.settleIteration);
  EXPECT_DOUBLE_EQ(steady.lastChange, c.lastChange);
}

// Relative changes are taken against the later size: 90 to 100 gives 0.1. A 10-wide window ending
// at 30 sees only the step from 20 to 30; a 25-wide window also reaches the step from 10 to 20 (99
// to 100, 0.01) but not the step from 0 to 10. A population that falls below 10 inside the window
// unsettles the series, a newcomer is an infinite change, and all dead after an extinction at 10
// is settled from 10.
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
  // The first recorded iteration below 10 counts even if the population grows back: P1 is 9 at 5
  // and then 11, P2 starts at 3 and grows to 20, and P3 first appears at 12 with size 1.
  EXPECT_EQ(series.extinctions(10), (std::vector<long>{5, 0, 12}));
}

TEST(PopulationsTable, PutsEachRunsRowsBehindItsVariantAndSeedAlignedByColumnName) {
  PopulationsTable table;
  std::istringstream first(
      "population,kind,genes,origin,parents,created,extinct,final_size\r\n"
      "1,cell,N1+P1,declared,,0,,1e+06\r\n"
      "2,cell,N1,transfer,\"2+1\",40,55,0\r\n");
  std::istringstream second("population,genes,final_size\n1,\"N1,odd\",7\n");
  // Each run's rows are prefixed with the variant and seed given here.
  table.add("1", "3", first);
  table.add("2", "script", second);
  std::ostringstream out;
  table.write(out);
  // Columns the second run lacks stay empty; "N1,odd" keeps its quotes because it holds a comma,
  // "2+1" loses them, and every line ends in CRLF whatever the input used.
  EXPECT_EQ(out.str(),
            "variant,seed,population,kind,genes,origin,parents,created,extinct,final_size\r\n"
            "1,3,1,cell,N1+P1,declared,,0,,1e+06\r\n"
            "1,3,2,cell,N1,transfer,2+1,40,55,0\r\n"
            "2,script,1,,\"N1,odd\",,,,,7\r\n");
}

TEST(PopulationsTable, CarriesAliveAndRevivedAndLeavesThemEmptyForAnOlderRunner) {
  PopulationsTable table;
  std::istringstream older("population,kind,genes,origin,parents,created,extinct,final_size\n"
                           "1,cell,N1,declared,,0,,7\n");
  std::istringstream newer(
      "population,kind,genes,origin,parents,created,extinct,final_size,alive,revived\n"
      "1,cell,N1,declared,,0,,7,true,\n2,cell,N1+I1,declared,,0,4660,0,false,3000\n");
  table.add("1", "1", older);
  table.add("2", "1", newer);
  std::ostringstream out;
  table.write(out);
  // The header takes the union of the columns, with new ones appended; the older run's row gets
  // two trailing empty fields.
  EXPECT_EQ(out.str(),
            "variant,seed,population,kind,genes,origin,parents,created,extinct,final_size,alive,"
            "revived\r\n"
            "1,1,1,cell,N1,declared,,0,,7,,\r\n"
            "2,1,1,cell,N1,declared,,0,,7,true,\r\n"
            "2,1,2,cell,N1+I1,declared,,0,4660,0,false,3000\r\n");
}

TEST(SweepManifest, ReadsBackWhatItWroteAndNamesWhatForbidsAResume) {
  TempWorkDir dir;
  SweepManifest manifest;
  manifest.version = "1.2.0";
  // An argument with embedded quotes must survive the round trip unchanged.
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
  // An identical manifest gives an empty conflict text.
  EXPECT_EQ(read->conflictWith(manifest), "");
  SweepManifest other = manifest;
  other.version = "1.3.0";
  // The message names the recorded version first and then the running one.
  EXPECT_NE(read->conflictWith(other).find("microcosm-sweep 1.2.0, this is 1.3.0"),
            std::string::npos);
  other = manifest;
  other.runnerOptions = {"--every", "5"};
  // Different runner options alone are enough to forbid a resume.
  EXPECT_NE(read->conflictWith(other).find("options"), std::string::npos);
}

struct EndCase {
  const char* name;
  int waitStatus;
  const char* outcome;   // as run.json words it
  const char* warnings;  // the count recorded with it; empty: not known
  const char* status;    // in the summary
  bool retry;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class RunnerEnd : public ::testing::TestWithParam<EndCase> {};

// waitStatus is a raw wait status built with W_EXITCODE(exit code, signal), or the pool's
// lost-status value.
TEST_P(RunnerEnd, IsRecordedAndRetriedOnlyWhenItSaysNothingOfTheScript) {
  TempWorkDir dir;
  write("popSize.txt", "100\t\n100\t\n");
  write("dump.substr.txt", "NS\t1\tSS\t\n");
  // Only the case with the summary word warnings gets a Warning line in log.txt, and its marker
  // then counts 1 warning.
  write("log.txt", GetParam().status == std::string("warnings")
                       ? "Iter 0:\tseed 3\nWarning! Script line 4: odd\n"
                       : "Iter 0:\tseed 3\n");
  const RunMarker marker = RunFolder(".").record(GetParam().waitStatus, 1.5, "here", 1);
  EXPECT_EQ(marker.outcome, GetParam().outcome);
  EXPECT_EQ(marker.summaryStatus(), GetParam().status);
  EXPECT_EQ(marker.retry, GetParam().retry);
  // The marker read back from the folder must give the same summary word as the one that record
  // returned.
  EXPECT_EQ(RunFolder(".").marker()->summaryStatus(), GetParam().status);
  // rfind at position 0 checks that the file starts with the outcome and warnings lines; an
  // unknown count is written as an empty value.
  EXPECT_EQ(dir.read(RunMarker::kFileName)
                .rfind(std::string("outcome=") + GetParam().outcome +
                           "\nwarnings=" + GetParam().warnings + "\n",
                       0),
            0u)
      << dir.read(RunMarker::kFileName);
}

// Exit 0 completes; exit codes 1 and 4 are script failures and are not retried, while exit 3, the
// signals and a lost status fail and are retried; exit codes 143 and 5 are interruptions and are
// retried.
INSTANTIATE_TEST_SUITE_P(
    Ends, RunnerEnd,
    ::testing::Values(
        EndCase{"Clean", W_EXITCODE(0, 0), "completed", "0", "ok", false},
        EndCase{"CleanWithWarnings", W_EXITCODE(0, 0), "completed", "1", "warnings", false},
        EndCase{"ScriptError", W_EXITCODE(1, 0), "failed", "", "failed", false},
        EndCase{"Strict", W_EXITCODE(4, 0), "failed", "", "failed", false},
        EndCase{"FilesNotWritten", W_EXITCODE(3, 0), "failed", "", "failed", true},
        EndCase{"Killed", W_EXITCODE(0, SIGKILL), "failed", "", "failed", true},
        EndCase{"Crashed", W_EXITCODE(0, SIGSEGV), "failed", "", "failed", true},
        EndCase{"LostStatus", RunPool::kLostStatus, "failed", "", "failed", true},
        EndCase{"StoppedFromOutside", W_EXITCODE(143, 0), "interrupted", "", "interrupted", true},
        EndCase{"StoppedAfterAsked", W_EXITCODE(5, 0), "interrupted", "", "interrupted", true}));

struct RowCase {
  const char* name;
  const char* fixture;  // run.json of tests/data/run_json; empty: the runner wrote none
  int waitStatus;
  const char* outcome;  // what the run's marker records
  const char* status;
  const char* warnings;
  const char* firstWarning;
};

void PrintTo(const RowCase& c, std::ostream* out) { *out << c.name; }

class UnfinishedRow : public ::testing::TestWithParam<RowCase> {};

// The warnings of a run that did not complete come from its run.json once the runner wrote its
// end there; from log.txt otherwise, whose count then stays open.
TEST_P(UnfinishedRow, TakesTheWarningsFromTheManifestOfAnEndedRun) {
  const RowCase& c = GetParam();
  TempWorkDir dir;
  // An empty fixture name skips the copy, so the folder has no run.json.
  if (*c.fixture) useManifest(c.fixture);
  // The single log warning is what the Killed and NoManifest cases report, with their count left
  // empty.
  write("log.txt", "Random seed: 7\nWarning! Script line 3: odd\n");
  const RunMarker marker = RunFolder(".").record(c.waitStatus, 1, "here", 1);
  const SummaryRow row = RunFolder(".").row(marker, OutcomeRules{}, 1);
  EXPECT_EQ(dir.read(RunMarker::kFileName).rfind(std::string("outcome=") + c.outcome + "\n", 0),
            0u);
  EXPECT_EQ(row.status, c.status);
  EXPECT_EQ(row.warnings, c.warnings);
  EXPECT_EQ(row.firstWarning, c.firstWarning);
}

// StoppedOnWarning reads a count of 1 and its first warning from its run.json, and Failed and
// Interrupted read 0 and none from theirs. Killed has a run.json still saying running, so, like
// NoManifest, it falls back to log.txt.
INSTANTIATE_TEST_SUITE_P(
    Ends, UnfinishedRow,
    ::testing::Values(RowCase{"StoppedOnWarning", "stopped_on_warning", W_EXITCODE(4, 0),
                              "stopped_on_warning", "failed", "1",
                              "Unknown key FLOWW at line 14 (did you mean FLOW?)"},
                      RowCase{"Failed", "failed", W_EXITCODE(1, 0), "failed", "failed", "0", ""},
                      RowCase{"Interrupted", "interrupted", W_EXITCODE(143, 0), "interrupted",
                              "interrupted", "0", ""},
                      RowCase{"Killed", "killed", W_EXITCODE(0, SIGKILL), "failed", "failed", "",
                              "Warning! Script line 3: odd"},
                      RowCase{"NoManifest", "", W_EXITCODE(1, 0), "failed", "failed", "",
                              "Warning! Script line 3: odd"}));

// Recorded every 10 iterations; P2 fell below the minimal size (10) at iteration 13.
void writeRunEvery10() {
  write("run.json", R"({"outcome": {"status": "completed"}, "iterations": 30,
                        "recorded": {"every": 10, "last": 30}, "warnings": 0})");
  // The four lines are iterations 0, 10, 20 and 30: P2 is 5 at 20, the first recorded size below
  // 10, though the run's own records put its extinction at 13.
  write("popSize.txt", "100\t50\t\n100\t20\t\n100\t5\t\n100\t0\t\n");
  write("dump.substr.txt", "NS\t1\tSS\t\n");
}

// The marker's outcome is the word RunReport uses for a completed run; every other field keeps its
// default.
RunMarker completedMarker() {
  RunMarker marker;
  marker.outcome = RunReport::statusText(RunReport::Outcome::kCompleted);
  return marker;
}

TEST(RunFolder, ExtinctionsAreTheIterationsTheRunRecordedNotTheGridPoints) {
  TempWorkDir dir;
  writeRunEvery10();
  write("populations.csv",
        "population,kind,genes,origin,parents,created,extinct,final_size\n"
        "1,cell,N1,declared,,0,,100\n2,cell,N1+I1,declared,,0,13,0\n");
  const SummaryRow row = RunFolder(".").row(completedMarker(), OutcomeRules{}, 10);
  // populations.csv gives 13 for P2, which is used in place of 20 from the grid; P1's empty
  // extinct stays empty.
  EXPECT_EQ(row.extinct, (std::vector<std::string>{"", "13"}));
  // An older runner's records: nothing said of alive populations nor of additions.
  EXPECT_EQ(row.alive, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(row.invasionRate, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(row.community, "");
}

// The invasion example: P1 resident, P2 and P3 added at 3000, P3 lost again; cells added to P4
// at 3100 create it; the run ended before the window of the addition at 3195 was over.
TEST(RunFolder, AliveInvasionRatesSizesAtAndCommunityComeFromTheRunsRecords) {
  TempWorkDir dir;
  writeRunEvery10();
  // Replaces the run.json that writeRunEvery10 wrote with one that also has sizes_at.
  write("run.json", R"({"outcome": {"status": "completed"}, "iterations": 30,
                        "recorded": {"every": 10, "last": 30}, "warnings": 0,
                        "sizes_at": [{"iteration": 0, "sizes": [1000000.0, 0, 0.10000000000000001]},
                                     {"iteration": 20, "sizes": [2.5e-300, 5, 0.30000000000000004]}]})");
  write("populations.csv",
        "population,kind,genes,origin,parents,created,extinct,final_size,alive,revived\n"
        "1,cell,N1,declared,,0,14450,0,false,\n2,cell,N1+I1,declared,,0,,5e+06,true,3000\n"
        "3,cell,\"N1,I1\",declared,,0,4660,0,false,3000\n4,cell,N1,addition,,3100,,20,true,\n");
  // The 3100 addition names new population 4, so its rate of 1.5e-05 goes to P4 and not to P2. The
  // 3150 addition was not applied, and the mutation row carries no rate, which leaves P2 with
  // 0.25.
  write("events.csv",
        "iteration,kind,trigger,population,gene,from,to,share,new_population,applied,reason,"
        "growth_rate\n"
        "3000,cell_addition,script,2,,,,,,yes,,0.25\n"
        "3000,cell_addition,script,3,,,,,,yes,,-inf\n"
        "3050,mutation,random,2,N1,1,2,0.5,5,yes,,\n"
        "3100,cell_addition,script,2,,,,,4,yes,,1.5e-05\n"
        "3150,cell_addition,script,2,,,,,,no,\"Can't add, full\",\n"
        "3195,cell_addition,script,3,,,,,,yes,,\n");
  OutcomeRules rules;
  // Iterations 0 and 20 are in sizes_at; 25 is not, so it gives an empty list.
  rules.sizesAt = {0, 20, 25};
  const SummaryRow row = RunFolder(".").row(completedMarker(), rules, 10);
  EXPECT_EQ(row.extinct, (std::vector<std::string>{"14450", "", "4660", ""}));
  EXPECT_EQ(row.alive, (std::vector<std::string>{"false", "true", "false", "true"}));
  EXPECT_EQ(row.invasionRate, (std::vector<std::string>{"", "0.25", "", "1.5e-05"}));
  // Joins with " + " the genes of the two alive populations, P4's N1 and P2's N1+I1.
  EXPECT_EQ(row.community, "N1 + N1+I1");
  // Sizes are written in their shortest form: 1000000.0 becomes 1000000 and 0.10000000000000001
  // becomes 0.1, while 0.30000000000000004 keeps all its digits.
  EXPECT_EQ(row.sizesAt, (std::vector<std::vector<std::string>>{
                             {"1000000", "0", "0.1"}, {"2.5e-300", "5", "0.30000000000000004"}, {}}));
}

TEST(RunFolder, WithoutPopulationsCsvExtinctionsAreReadOffTheRecordedGrid) {
  TempWorkDir dir;
  writeRunEvery10();
  const SummaryRow row = RunFolder(".").row(completedMarker(), OutcomeRules{}, 10);
  // With no populations.csv, P2's extinction is 20, the first grid point where its size is below
  // 10.
  EXPECT_EQ(row.extinct, (std::vector<std::string>{"", "20"}));
}

TEST(RunFolder, DeletesOnlyFoldersItMade) {
  TempWorkDir dir;
  std::filesystem::create_directories("mine");
  write("mine/data.txt", "precious");
  const RunFolder folder("mine");
  // The folder exists without the sweep's mark, so it counts as foreign.
  EXPECT_TRUE(folder.foreign());
  const RunIdentity run{{"DECLARE", "END DECLARE"}, {}};
  // prepare refuses a foreign folder and leaves its files in place.
  EXPECT_THROW(folder.prepare(run, std::nullopt), std::runtime_error);
  EXPECT_TRUE(std::filesystem::exists("mine/data.txt"));
  const RunFolder made("made");
  made.prepare(run, std::nullopt);
  EXPECT_FALSE(made.foreign());
  // A folder that prepare created itself can be prepared again.
  EXPECT_NO_THROW(made.prepare(run, std::nullopt));
}

TEST(RunFolder, IsPreparedForTheRunWhoseScriptAndValuesItRecorded) {
  TempWorkDir dir;
  const RunFolder folder("run");
  const RunIdentity run{{"DECLARE", "FLOW = 0.1", "END DECLARE"}, {"FLOW=0.1"}};
  folder.prepare(run, std::nullopt);
  EXPECT_TRUE(folder.preparedFor(run));
  // A changed script, or an added value as in the next check, makes the folder unprepared for the
  // run.
  EXPECT_FALSE(folder.preparedFor({{"DECLARE", "FLOW = 0.2", "END DECLARE"}, {"FLOW=0.1"}}));
  EXPECT_FALSE(folder.preparedFor({run.script, {"FLOW=0.1", "COMSUB=5"}}));
  // A folder of the previous version: its mark names no run, its script tells.
  write("run/.microcosm-sweep", "made by microcosm-sweep\n");
  // With the old mark only the script is compared, so different values still match, but a
  // different script does not.
  EXPECT_TRUE(folder.preparedFor({run.script, {"COMSUB=5"}}));
  EXPECT_FALSE(folder.preparedFor({{"DECLARE", "END DECLARE"}, {}}));
}

}  // namespace
