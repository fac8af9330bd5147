// microcosm-sweep as a user runs it: a sweep with a failing variant, the same under mpirun,
// resumed, interrupted, with bad options, and against plain runs of its variant scripts.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SweepFiles.h"

// The process environment, handed on unchanged to the programs posix_spawn starts below.
extern char** environ;

namespace {

using namespace sweeptest;

// 2 flows x 2 inflow concentrations x 2 trophic strategies (one fails in its first iteration)
// x 3 seeds of a stochastic script.
const std::string kGrid =
    " --vary FLOW=0.1 --vary FLOW=0.2 --vary 'COMSUB=10, 5' --vary 'COMSUB=5, 10'"
    " --vary P1.INCREASER=LIEBIG --vary P1.INCREASER=THROWING --seeds 1,2,3";
// 2 flows x 2 COMSUB values x 2 P1.INCREASER values = 8 variants, times 3 seeds = 24.
constexpr int kRuns = 24;

// Removes the named column from the header and from every row, so summaries can be compared
// without the run-dependent timings. An absent name makes column() record a failure and return 0,
// so the first column would be dropped instead.
Table dropColumn(Table table, const std::string& name) {
  const std::size_t index = column(table.at(0), name);
  for (Row& row : table) row.erase(row.begin() + index);
  return table;
}

// Fields of the last non-empty line, split at tabs. Runs of tabs count as one separator, so
// "a\t\tb" gives {"a", "b"} and no empty fields.
std::vector<std::string> lastFields(const fs::path& file) {
  std::ifstream in(file);
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  std::vector<std::string> fields;
  std::string field;
  for (char c : last) {
    if (c != '\t') {
      field += c;
    } else if (!field.empty()) {
      fields.push_back(field);
      field.clear();
    }
  }
  if (!field.empty()) fields.push_back(field);
  return fields;
}

// Each test runs in its own folder under WORK_DIR, named after the test. The THROWING_PLUGIN
// library is copied in as plugin/trophic/libthrowing.so.
class SweepEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    work_ = fs::path(WORK_DIR) / info->name();
    // Clearing first means leftovers from an earlier run of the same test cannot be resumed by, or
    // refused by, the sweep.
    fs::remove_all(work_);
    fs::create_directories(work_ / "plugin" / "trophic");
    fs::copy_file(THROWING_PLUGIN, work_ / "plugin" / "trophic" / "libthrowing.so");
  }
  void TearDown() override {
    // A failed test keeps its folder, with the sweep's .out and .err files, for inspection.
    if (!HasFailure()) fs::remove_all(work_);
  }

  // Runs the sweep of kGrid (and `options`) in the work folder; output into <name>.out/.err.
  int sweep(const std::string& options, const std::string& name,
            const std::string& prefix = "") const {
    // The cd makes the .out and .err names relative to the work folder. `prefix` goes before the
    // sweep program, which is how environment settings and mpirun are put in front. Standard input
    // comes from /dev/null.
    return shell("cd '" + work_.string() + "' && " + prefix + SWEEP + " " + SCRIPT + kGrid + " " +
                 options + " > " + name + ".out 2> " + name + ".err < /dev/null");
  }
  Table summary(const std::string& folder) const {
    return parseCsv(read(work_ / folder / "summary.csv"));
  }
  std::string output(const std::string& name) const { return read(work_ / (name + ".out")); }

  fs::path work_;
};

TEST_F(SweepEndToEnd, RecordsEveryRunAndGoesOnPastFailures) {
  // Exit status 1 is expected because the THROWING runs fail while the rest complete.
  EXPECT_EQ(sweep("-j 2 -o plain", "plain"), 1) << read(work_ / "plain.err");
  const Table table = summary("plain");
  // One header row plus one row per run.
  ASSERT_EQ(table.size(), kRuns + 1u);
  const Row& header = table[0];
  EXPECT_EQ(Row(header.begin(), header.begin() + 12),
            (Row{"variant", "seed", "FLOW", "COMSUB", "P1.INCREASER", "status", "iterations",
                 "warnings", "first_warning", "final_P1", "final_P2", "final_P3"}));
  EXPECT_EQ(header.back(), "error");
  for (std::size_t r = 1; r < table.size(); ++r) {
    const Row& row = table[r];
    ASSERT_EQ(row.size(), header.size());
    // Rows go by variant, then seed: row 1 is variant 1 seed 1, row 3 is variant 1 seed 3 and row
    // 4 is variant 2 seed 1.
    EXPECT_EQ(row[column(header, "variant")], std::to_string((r - 1) / 3 + 1));
    EXPECT_EQ(row[column(header, "seed")], std::to_string((r - 1) % 3 + 1));
    const bool throwing = row[column(header, "P1.INCREASER")] == "THROWING";
    // Refused random events (a gene a recipient already has) are counted as warnings.
    const bool warned = row[column(header, "warnings")] != "0";
    // Status depends on both columns: failed for a THROWING run, else warnings whenever the
    // warnings count is not 0, else ok.
    EXPECT_EQ(row[column(header, "status")], throwing ? "failed" : warned ? "warnings" : "ok");
    EXPECT_EQ(row[column(header, "first_warning")].empty(), !warned);
    if (throwing) {
      // The error text sits in the last column, so row.back() is it.
      EXPECT_NE(row.back().find("the growth model failed"), std::string::npos) << row.back();
      EXPECT_EQ(row[column(header, "final_P1")], "");
    } else {
      EXPECT_EQ(row.back(), "");
      // Every run that did not fail went through all 300 iterations.
      EXPECT_EQ(row[column(header, "iterations")], "300");
    }
  }
  // 4 of the 8 variants use THROWING, so 4 x 3 seeds = 12 runs fail.
  EXPECT_NE(output("plain").find("Ran 24 runs now (0 ended before); 24 of 24 runs ended, "
                                 "12 failed"),
            std::string::npos)
      << output("plain");
}

// Each successful run's script.txt, as the sweep wrote it, is run again by RUNNER in a fresh
// folder. The last lines of its output files must match the summary's final values.
TEST_F(SweepEndToEnd, FinalValuesEqualPlainRunsOfTheVariantScripts) {
  sweep("-j 2 -o plain", "plain");
  const Table table = summary("plain");
  ASSERT_EQ(table.size(), kRuns + 1u);
  const Row& header = table[0];
  int compared = 0;
  for (std::size_t r = 1; r < table.size(); ++r) {
    const Row& row = table[r];
    if (row[column(header, "status")] == "failed") continue;
    const fs::path plain = work_ / ("check" + std::to_string(r));
    fs::create_directories(plain);
    // Run folders are named <variant>-<seed>, and the header check above shows columns 0 and 1 are
    // variant and seed.
    const fs::path script = work_ / "plain" / (row[0] + "-" + row[1]) / "script.txt";
    ASSERT_EQ(shell(std::string(RUNNER) + " -C " + plain.string() + " " + script.string() +
                    " > /dev/null 2>&1"),
              0);
    const std::vector<std::string> sizes = lastFields(plain / "popSize.txt");
    ASSERT_FALSE(sizes.empty());
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      // The k-th tab field of the last popSize.txt line is population k+1, so field 0 is final_P1.
      EXPECT_EQ(row[column(header, "final_P" + std::to_string(k + 1))], sizes[k]) << r;
    }
    const std::vector<std::string> substrates = lastFields(plain / "dump.substr.txt");
    // NS n1 n2 SS s1 s2
    ASSERT_EQ(substrates.size(), 6u);
    // Field 2 is n2, the second non-specific substrate, and field 4 is s1, the first specific one.
    EXPECT_EQ(row[column(header, "final_NS2")], substrates[2]);
    EXPECT_EQ(row[column(header, "final_SS1")], substrates[4]);
    ++compared;
  }
  // The 12 runs that do not use THROWING.
  EXPECT_EQ(compared, 12);
}

TEST_F(SweepEndToEnd, UnderMpirunGivesTheSummaryOfAPlainSweep) {
  // An empty MPIRUN is taken as a build without MPI.
  if (std::string(MPIRUN).empty()) GTEST_SKIP() << "built without MPI";
  sweep("-j 2 -o plain", "plain");
  // Leak reports of the MPI library under the sanitizers are not the sweep's.
  const int status = sweep("-o mpi", "mpi",
                           "ASAN_OPTIONS=detect_leaks=0 timeout 300 " + std::string(MPIRUN) +
                               " --allow-run-as-root --oversubscribe -np 3 ");
  // Non-zero because of the failing variants; 124 is the status timeout returns when it had to
  // stop mpirun.
  EXPECT_NE(status, 0);
  EXPECT_NE(status, 124) << "mpirun timed out";
  const Table mpi = summary("mpi");
  ASSERT_EQ(mpi.size(), kRuns + 1u) << read(work_ / "mpi.err");
  // Three ranks must give the same rows as the two-job plain sweep, except for timings.
  EXPECT_EQ(dropColumn(mpi, "seconds"), dropColumn(summary("plain"), "seconds"));
}

TEST_F(SweepEndToEnd, ResumedSweepRunsNothingTwice) {
  sweep("-j 2 -o plain", "plain");
  const std::string first = read(work_ / "plain" / "summary.csv");
  // The same options and folder resume the finished sweep: nothing runs, the status is still 1
  // from the recorded failures, and summary.csv is rewritten byte for byte the same.
  EXPECT_EQ(sweep("-j 2 -o plain", "again"), 1);
  EXPECT_NE(output("again").find("Ran 0 runs now (24 ended before)"), std::string::npos)
      << output("again");
  EXPECT_EQ(read(work_ / "plain" / "summary.csv"), first);

  // A run stopped before its marker was written is run again, and only that one.
  for (const auto& entry : fs::directory_iterator(work_ / "plain")) {
    // Overwriting every run folder's stdout.txt shows which runs the next sweep actually redoes.
    if (entry.is_directory()) std::ofstream(entry.path() / "stdout.txt") << "untouched";
  }
  // Variant 3 seed 2 loses its completion marker and so counts as not ended.
  fs::remove(work_ / "plain" / "3-2" / "run.done");
  EXPECT_EQ(sweep("-j 2 -o plain", "resumed"), 1);
  EXPECT_NE(output("resumed").find("Ran 1 runs now (23 ended before)"), std::string::npos)
      << output("resumed");
  for (const auto& entry : fs::directory_iterator(work_ / "plain")) {
    if (!entry.is_directory()) continue;
    const bool rerun = entry.path().filename() == "3-2";
    // Only 3-2 has a rewritten stdout.txt; every other folder still says untouched.
    EXPECT_EQ(read(entry.path() / "stdout.txt") == "untouched", !rerun) << entry.path();
  }
  // The rerun gives the same summary as before, timings aside.
  EXPECT_EQ(dropColumn(summary("plain"), "seconds"), dropColumn(parseCsv(first), "seconds"));
}

TEST_F(SweepEndToEnd, RefusesAnotherSweepInTheSameFolder) {
  sweep("-j 2 -o plain", "plain");
  const std::string first = read(work_ / "plain" / "summary.csv");
  // A different grid aimed at a folder of completed runs is refused with status 2, and the
  // existing summary stays as it was.
  EXPECT_EQ(shell("cd '" + work_.string() + "' && " + SWEEP + " " + SCRIPT +
                  " --vary FLOW=0.3 --seeds 1 -o plain > other.out 2> other.err"),
            2);
  EXPECT_NE(read(work_ / "other.err").find("holds a complete run of another script"),
            std::string::npos);
  EXPECT_EQ(read(work_ / "plain" / "summary.csv"), first);
}

// An option string and a piece of the error message it must produce.
struct BadOption {
  const char* options;
  const char* message;
};

// Lets gtest name each case by its options instead of printing the struct's bytes.
void PrintTo(const BadOption& option, std::ostream* out) { *out << option.options; }

class SweepOptions : public SweepEndToEnd, public ::testing::WithParamInterface<BadOption> {};

TEST_P(SweepOptions, AreRefusedBeforeAnythingRuns) {
  // Every bad option ends the sweep with status 2, and the output folder must not exist
  // afterwards.
  EXPECT_EQ(shell("cd '" + work_.string() + "' && " + SWEEP + " " + SCRIPT + " " +
                  GetParam().options + " -o out > bad.out 2> bad.err"),
            2);
  EXPECT_NE(read(work_ / "bad.err").find(GetParam().message), std::string::npos)
      << read(work_ / "bad.err");
  EXPECT_FALSE(fs::exists(work_ / "out"));
}

// These include a case key repeated in another letter case, cases naming different keys, an
// iteration too large to hold and a zero invasion window.
INSTANTIATE_TEST_SUITE_P(
    Options, SweepOptions,
    ::testing::Values(BadOption{"--vary FOO=1", "--vary FOO: neither a declaration key"},
                      BadOption{"--vary P7.SIZE=1", "the script declares no population or phage 7"},
                      BadOption{"--vary P1.GENE_N=1", "gene lines cannot be varied"},
                      BadOption{"--vary P1.SIZE", "expected KEY=VALUE"},
                      BadOption{"--seeds 1,x", "--seeds: \"x\" is not a seed"},
                      BadOption{"--vary RANDOM_SEED=4 --replicates 2", "cannot be combined"},
                      BadOption{"--runner /nonexistent", "no runner at /nonexistent"},
                      BadOption{"--seeds 1 --replicates 2", "excludes"},
                      BadOption{"--case P1.SIZE=1,p1.size=2", "p1.size is given twice"},
                      BadOption{"--vary FLOW=0.1 --case FLOW=0.2", "FLOW is a --vary key too"},
                      BadOption{"--case FLOW=0.1 --case COMSUB=5",
                                "--case COMSUB=5: every case must set the same keys, FLOW"},
                      BadOption{"--case ,", "--case ,: expected KEY=VALUE[,KEY=VALUE...]"},
                      BadOption{"--case P1.SIZ=1", "--case P1.SIZ"},
                      BadOption{"--sizes-at 5,x", "--sizes-at: \"x\" is not an iteration"},
                      BadOption{"--sizes-at 5,,6", "--sizes-at: \"\" is not an iteration"},
                      BadOption{"--sizes-at 99999999999999999999",
                                "--sizes-at: \"99999999999999999999\" is not an iteration"},
                      BadOption{"--invasion-window 0", "--invasion-window"}));

// The MPI build started without mpirun, even with Open MPI settings in its environment, never
// initialises MPI: it runs as the plain build does and ends.
TEST_F(SweepEndToEnd, RunsPlainlyWithoutMpirun) {
  // timeout 120 bounds the run in case MPI start-up waits for a launcher that is not there.
  EXPECT_EQ(shell("cd '" + work_.string() +
                  "' && OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_MCA_rmaps_base_oversubscribe=1 timeout 120 " +
                  SWEEP + " " + SCRIPT + " --replicates 2 -j 1 -o single > single.out 2>&1"),
            0)
      << output("single");
  const Table table = summary("single");
  // Header plus the two replicates.
  ASSERT_EQ(table.size(), 3u);
  const std::string status = table[1][column(table[0], "status")];
  EXPECT_TRUE(status == "ok" || status == "warnings") << status;
  // The second replicate runs with seed 2.
  EXPECT_EQ(table[2][column(table[0], "seed")], "2");
}

// The command line of the process whose /proc folder is `folder`; empty when it has ended.
std::string commandLineOf(const fs::path& folder) {
  try {
    return read(folder / "cmdline");
  } catch (const std::ios_base::failure&) {
    return "";  // the process ended while /proc was listed
  }
}

// Looks through the numeric /proc entries for any process whose NUL-separated command line
// contains `text`. The tests use this to spot runners whose arguments name a run folder.
bool anyProcessMentions(const std::string& text) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (commandLineOf(entry.path()).find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(SweepEndToEnd, InterruptionEndsTheRunsAndKeepsTheSummaryOfWhatCompleted) {
  std::string script = read(SCRIPT);
  // 15 is the length of "S_ITERATE = 300". The replacement makes each run go on until it is
  // stopped.
  script.replace(script.find("S_ITERATE = 300"), 15, "ITERATE = 100000000");
  std::ofstream(work_ / "long.txt") << script;
  const std::string out = (work_ / "long").string();
  std::vector<std::string> args = {SWEEP,    (work_ / "long.txt").string(),
                                   "--vary", "FLOW=0.1",
                                   "--vary", "FLOW=0.2",
                                   "-j",     "2",
                                   "-o",     out};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn starts the sweep directly, without a shell, so pid is the sweep's own and the
  // SIGTERM below reaches it.
  ASSERT_EQ(posix_spawn(&pid, SWEEP, nullptr, nullptr, argv.data(), environ), 0);
  // Both runs are under way once their runners have started recording.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 10 ms for up to a minute until both runs have written popSize.txt. Without
  // --seeds, run folders are named <variant>-script.
  while (
      !(fs::exists(out + "/1-script/popSize.txt") && fs::exists(out + "/2-script/popSize.txt")) &&
      std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(anyProcessMentions(out + "/1-script"));
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // The sweep ends with status 130 after SIGTERM.
  EXPECT_EQ(WEXITSTATUS(status), 130);
  // No process may still mention the output folder, so the runners ended along with the sweep.
  EXPECT_FALSE(anyProcessMentions(out + "/"));
  // Neither run completed, so the summary holds only its header.
  EXPECT_EQ(parseCsv(read(out + "/summary.csv")).size(), 1u);
  EXPECT_FALSE(fs::exists(out + "/1-script/run.done"));
  EXPECT_FALSE(fs::exists(out + "/2-script/run.done"));
}

// argv[0] is also the path posix_spawn executes, and it does not search PATH, so it must be a full
// path. On failure a test failure is recorded and pid 0 is returned.
pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  return pid;
}

// Waits for `done` at most a minute; whether it came.
bool within(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The processes whose first argument is `program` and whose arguments mention `text` (other
// tests may run the same program at the same time).
std::vector<pid_t> processesOf(const std::string& program, const std::string& text) {
  std::vector<pid_t> pids;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string commandLine = commandLineOf(entry.path());
    if (commandLine.compare(0, program.size() + 1, program + '\0') == 0 &&
        commandLine.find(text) != std::string::npos) {
      // The numeric /proc entry name is the process id.
      pids.push_back(std::stoi(name));
    }
  }
  return pids;
}

class KilledSweep : public SweepEndToEnd {
 protected:
  // A script whose runs last until they are stopped.
  std::string longScript() const {
    std::string script = read(SCRIPT);
    script.replace(script.find("S_ITERATE = 300"), 15, "ITERATE = 100000000");
    std::ofstream(work_ / "long.txt") << script;
    return (work_ / "long.txt").string();
  }
  // Both runs have started recording once each run folder has its popSize.txt.
  bool bothRunning(const std::string& out) const {
    return fs::exists(out + "/1-script/popSize.txt") && fs::exists(out + "/2-script/popSize.txt");
  }
};

TEST_F(KilledSweep, TakesItsRunnersWithIt) {
  const std::string out = (work_ / "long").string();
  const pid_t pid = spawn({SWEEP, longScript(), "--vary", "FLOW=0.1", "--vary", "FLOW=0.2",
                           "-j", "2", "-o", out});
  ASSERT_TRUE(within([&] { return bothRunning(out); }));
  ASSERT_TRUE(anyProcessMentions(out + "/1-script"));
  // SIGKILL leaves the sweep no chance to react; its runners must still be gone within a minute.
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(within([&] { return !anyProcessMentions(out + "/"); }));
}

TEST_F(KilledSweep, UnderMpirunARankTakesItsRunnerWith) {
  if (std::string(MPIRUN).empty()) GTEST_SKIP() << "built without MPI";
  const std::string out = (work_ / "long").string();
  // timeout ends mpirun after 120 s should the sweep hang.
  const pid_t pid = spawn({"/usr/bin/timeout", "120", MPIRUN, "--allow-run-as-root",
                           "--oversubscribe", "-np", "2", SWEEP, longScript(), "--vary",
                           "FLOW=0.1", "--vary", "FLOW=0.2", "-o", out});
  // Rank 0 and rank 1 run one each.
  ASSERT_TRUE(within([&] { return bothRunning(out); }));
  // The ranks are SWEEP processes whose arguments name this test's output folder.
  const std::vector<pid_t> ranks = processesOf(SWEEP, out);
  if (ranks.size() != 2u) kill(pid, SIGTERM);  // no sweep left running until the timeout
  ASSERT_EQ(ranks.size(), 2u);
  // Killing one rank must end that rank's runner and the sweep as a whole, with no process left
  // naming the folder.
  kill(ranks.back(), SIGKILL);
  EXPECT_TRUE(within([&] { return !anyProcessMentions(out + "/"); }));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A status of 124 would mean timeout had to stop mpirun.
  EXPECT_NE(WEXITSTATUS(status), 124) << "mpirun timed out";
}

}  // namespace
