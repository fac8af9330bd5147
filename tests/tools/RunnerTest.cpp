// The runner as a user meets it: what it prints, and its exit statuses.
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
