// The runner as a user meets it: what it prints, and its exit statuses.
#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/PluginExtension.h"
#include "support/TempWorkDir.h"

namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// The exit status of a command std::system ran; Windows hands it back as it is.
int exitStatus(int raw) {
#if defined(_WIN32)
  return raw;
#else
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
}

class Runner : public ::testing::Test {
 protected:
  // Runs the runner in the temporary folder on `script` (written there as script.txt).
  Outcome run(const std::string& script, const std::string& options = "") {
    std::ofstream("script.txt") << script;
    return shell(std::string(RUNNER) + " " + options + " script.txt");
  }

  Outcome shell(const std::string& command) {
    const int raw = std::system((command + " >out.txt 2>err.txt").c_str());
    return {exitStatus(raw), dir.read("out.txt"), dir.read("err.txt")};
  }

  TempWorkDir dir;
};

const std::string kVessel =
    "DECLARE\nNONSPECIFIC = 1\nSPECIFIC = 1\nSUBSTRATES_NS = 10\nSUBSTRATES_SS = 0\n"
    "VOLUME = 1\nFLOW = 0.1\nCOMSUB = 10\nRANDOM_SEED = 5\n";

std::string population(int number, const std::string& increaser, const std::string& values) {
  return "POPULATION = " + std::to_string(number) + "\nSIZE = 1e6\nINCREASER = " + increaser +
         "\nGENE_N = 1; allele_values: " + values + "; allele_concentrations: 1\nEND POP\n";
}

const std::string kOnePopulation =
    kVessel + population(1, "LIEBIG", "0.5") + "END DECLARE\nITERATE = 1\n";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(Runner, SummarisesACleanRunWithoutTheConstructionLine) {
  const Outcome outcome = run(kOnePopulation);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(contains(outcome.out, "Ran 1 iteration with 1 population. Final sizes: P1 "))
      << outcome.out;
  EXPECT_TRUE(contains(outcome.out, "log.txt holds 0 warnings.")) << outcome.out;
  EXPECT_EQ(outcome.err, "");
}

TEST_F(Runner, CountsWarningsAndFailsThemOnlyInStrictMode) {
  const std::string script = kVessel + "FLOWRATE = 0.2\n" + population(1, "LIEBIG", "0.5") +
                             population(2, "LIEBIG", "2") + "END DECLARE\nITERATE = 2\n";
  Outcome outcome = run(script);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(contains(outcome.out, "Not created: P2 (same gene set as P1).")) << outcome.out;
  EXPECT_TRUE(contains(outcome.out, "log.txt holds 3 warnings.")) << outcome.out;
  outcome = run(script, "--strict");
  EXPECT_EQ(outcome.status, 4);
  EXPECT_TRUE(contains(outcome.err, "--strict: log.txt holds 3 warnings")) << outcome.err;
  EXPECT_TRUE(dir.exists("spectra.pop0.txt"));
}

TEST_F(Runner, SaysWhenNoPopulationWasCreated) {
  const Outcome outcome =
      run("DECLARE\nNONSPECIFIC = 1\nSPECIFIC = 0\nSUBSTRATES_NS = 10\nVOLUME = 1\n" +
          population(1, "LIEBIG", "1") + "END DECLARE\nITERATE = 1\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(contains(outcome.out, "with 0 populations. No population was created (see log.txt)"))
      << outcome.out;
  EXPECT_TRUE(contains(dir.read("log.txt"), "missing: SUBSTRATES_SS\n"));
}

TEST_F(Runner, PointsToLogOnlyWhenThisRunWroteIt) {
  std::ofstream("log.txt") << "an earlier run's log\n";
  const Outcome outcome = run("no declaration here\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "Script error: no DECLARE line in the script\n"
            "microcosm: the script has no DECLARE line, so nothing ran\n");
}

TEST_F(Runner, SaysWhenTheDeclarationsNeverEnd) {
  const Outcome outcome = run(kVessel + "ITERATE = 1\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "microcosm: the script has no END DECLARE line, so no model was built and no command "
            "ran (see log.txt)\n");
}

TEST_F(Runner, EndsCleanlyWhenAPluginThrowsSomethingElseThanAStandardException) {
  dir.install(THROWING_INT_PLUGIN, "trophic", "libthrowing_int" PLUGIN_EXTENSION);
  const Outcome outcome = run(kVessel + population(1, "THROWING_INT", "1") +
                              "END DECLARE\nITERATE = 3\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(contains(outcome.err, "the run failed at script line 15: an exception that is not "
                                    "a standard exception (for example from a plug-in) (see "
                                    "log.txt)"))
      << outcome.err;
  EXPECT_TRUE(contains(dir.read("log.txt"), "Error! The run stopped at script line 15"));
  EXPECT_TRUE(dir.exists("spectra.pop0.txt"));
}

TEST_F(Runner, NamesTheFilesItCouldNotWrite) {
  std::filesystem::create_directory("spectra.pop0.txt");
  const Outcome outcome = run(kOnePopulation);
  EXPECT_EQ(outcome.status, 3);
  EXPECT_TRUE(contains(outcome.err, "could not write spectra.pop0.txt")) << outcome.err;
}

TEST_F(Runner, ShowsLivingPopulationsInItsProgressOnATerminal) {
#if defined(_WIN32)
  GTEST_SKIP() << "script(1), which gives the runner a terminal, is a Unix program";
#endif
  std::ofstream("script.txt") << kOnePopulation;
  // script(1) gives the runner a terminal; what the terminal shows lands in out.txt.
  const Outcome outcome =
      shell("script -qec '" + std::string(RUNNER) + " script.txt' /dev/null");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(contains(outcome.out, "1/1 iterations (iteration 1), 1 of 1 population alive"))
      << outcome.out;
}

TEST_F(Runner, TakesItsOutputAndThreadOptions) {
  const std::string script =
      kVessel + population(1, "LIEBIG", "0.5") + "END DECLARE\nITERATE = 5\n";
  const Outcome thin = run(script, "--every 2 --no-spectra --threads 2");
  EXPECT_EQ(thin.status, 0) << thin.err;
  EXPECT_FALSE(dir.exists("spectra.pop0.txt"));
  int lines = 0;
  std::ifstream sizes("popSize.txt");
  for (std::string line; std::getline(sizes, line);) ++lines;
  EXPECT_EQ(lines, 4);  // the start, iterations 2 and 4, and the last one, 5
  for (const char* bad : {"--every 0", "--threads -1", "--every x"}) {
    const Outcome refused = run(script, bad);
    EXPECT_NE(refused.status, 0) << bad;
    EXPECT_TRUE(contains(refused.err, bad[2] == 'e' ? "--every" : "--threads")) << refused.err;
  }
}

#if !defined(_WIN32)
// Signals and posix_spawn are Unix's: the interruption tests run there.

// A run long enough to be interrupted, started as a child process; stdout and stderr go to
// files of the folder.
class RunnerProcess : public Runner {
 protected:
  void start(const std::string& script, std::vector<std::string> options = {}) {
    std::filesystem::remove("popSize.txt");
    std::ofstream("script.txt") << script;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, "err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    options.insert(options.begin(), RUNNER);
    options.push_back("script.txt");
    std::vector<char*> argv;
    for (std::string& argument : options) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&child, RUNNER, &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
  }

  // Waits, on the folder's content, until `ready` holds (a minute at most); says whether it does.
  template <typename Condition>
  static bool waitFor(Condition ready) {
    for (int polls = 0; polls < 60000 && !ready(); ++polls) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ready();
  }
  void waitForLines(const std::string& file, std::size_t lines) {
    ASSERT_TRUE(waitFor([&] { return lineCount(file) >= lines; })) << file;
  }
  void waitForSizeLines(std::size_t lines) { waitForLines("popSize.txt", lines); }

  int finish() {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  }

  std::size_t lineCount(const std::string& file) const {
    const std::string text = dir.read(file);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  // The iterations a spectra file records ("Iter N" lines).
  std::size_t spectraIterations(const std::string& file) const {
    std::istringstream lines(dir.read(file));
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) count += line.rfind("Iter ", 0) == 0;
    return count;
  }

  std::string lastLine(const std::string& file) const {
    std::string text = dir.read(file);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);
  }

  pid_t child = 0;
};

const std::string kEndless =
    kVessel + population(1, "LIEBIG", "0.5") + "END DECLARE\nITERATE = 2000000000\n";

TEST_F(RunnerProcess, StopsAfterTheIterationInProgressOnSigintOrSigterm) {
  for (int signal : {SIGINT, SIGTERM}) {
    start(kEndless);
    waitForSizeLines(3);
    kill(child, signal);
    const int status = finish();
    ASSERT_TRUE(WIFEXITED(status)) << signal;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    const std::size_t iterations = lineCount("popSize.txt") - 1;
    EXPECT_EQ(lastLine("log.txt"),
              "The run was interrupted at iteration " + std::to_string(iterations));
    EXPECT_EQ(spectraIterations("spectra.pop0.txt"), iterations);
    EXPECT_EQ(lineCount("dump.substr.txt"), iterations);
    EXPECT_TRUE(dir.exists("events.txt"));
    EXPECT_TRUE(contains(dir.read("err.txt"), "the run was interrupted at iteration "));
  }
}

// With checkpoints on, an interrupted run writes one where it stopped; the resumed run ends
// with the files of a run that was never interrupted.
TEST_F(RunnerProcess, AnInterruptedRunGoesOnFromItsCheckpoint) {
  const std::string script = kVessel + population(1, "LIEBIG", "0.5") +
                             "END DECLARE\nITERATE = 40000\nSET_FLOW = 0.2\nITERATE = 100\n";
  std::filesystem::create_directory("full");
  std::ofstream("full/script.txt") << script;
  ASSERT_EQ(shell(std::string(RUNNER) + " -C full full/script.txt").status, 0);
  start(script, {"--checkpoint-every", "1000"});
  waitForSizeLines(3);
  kill(child, SIGINT);
  const int status = finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  ASSERT_TRUE(dir.exists("checkpoint.mcp"));
  const Outcome resumed = shell(std::string(RUNNER) + " --resume .");
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  for (const char* file : {"popSize.txt", "popCodes.txt", "events.txt", "dump.txt",
                           "dump.substr.txt", "spectra.pop0.txt"}) {
    EXPECT_TRUE(dir.read(file) == dir.read(std::string("full/") + file)) << file;
  }
  EXPECT_FALSE(dir.exists("checkpoint.mcp"));
}

// The first Ctrl-C comes while an iteration is surely in progress (the plug-in waits in it), so
// the run could only stop after it; the second ends the process at once.
TEST_F(RunnerProcess, ASecondSigintEndsAtOnce) {
  dir.install(WAITING_PLUGIN, "trophic", "libwaiting.so");
  start(kVessel + population(1, "WAITING", "1") + "END DECLARE\nITERATE = 5\n");
  ASSERT_TRUE(waitFor([&] { return dir.exists("waiting"); }));
  kill(child, SIGINT);
  // The runner says it stops after the iteration; the second Ctrl-C does not wait for that.
  waitForLines("err.txt", 2);
  kill(child, SIGINT);
  const int status = finish();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

// A killed run leaves no file that looks complete but is cut short: the files written at the
// end are missing, those that grow hold whole lines of completed iterations.
TEST_F(RunnerProcess, AKilledRunKeepsEveryCompletedIteration) {
  start(kEndless);
  waitForSizeLines(5);
  kill(child, SIGKILL);
  finish();
  for (const char* file : {"events.txt", "dump.txt", "popCodes.txt"}) {
    EXPECT_FALSE(dir.exists(file)) << file;
  }
  const std::size_t iterations = lineCount("popSize.txt") - 1;
  EXPECT_EQ(dir.read("popSize.txt").back(), '\n');
  EXPECT_EQ(dir.read("spectra.pop0.txt").back(), '\n');
  EXPECT_GE(spectraIterations("spectra.pop0.txt") + 1, iterations);
  EXPECT_GE(lineCount("dump.substr.txt") + 1, iterations);
}

#endif

}  // namespace
