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
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "control/Sha256.h"
#include "support/PluginExtension.h"
#include "support/TempWorkDir.h"

namespace {

// The runner's exit status as exitStatus reads it, and the bytes it wrote to standard output and
// standard error, read back from out.txt and err.txt once the command has ended.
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
  // A command that did not exit normally, such as one killed by a signal, gives -1, so a test
  // expecting 0, 4 or 5 fails instead of reading unrelated status bits.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
}

// Every helper uses the fixed relative names script.txt, out.txt and err.txt, so each call
// overwrites the previous call's files. A test must keep what it needs in an Outcome, or read a
// result file, before its next call.
class Runner : public ::testing::Test {
 protected:
  // Runs the runner in the temporary folder on `script` (written there as script.txt).
  Outcome run(const std::string& script, const std::string& options = "") {
    // Result files such as popSize.txt stay in the folder between calls. A test that runs twice
    // reads the second run's lines only where that run rewrote the file, as the strict runs below
    // show.
    std::ofstream("script.txt") << script;
    // Empty options leave two spaces before the script name, which the shell ignores.
    return shell(std::string(RUNNER) + " " + options + " script.txt");
  }

  // The command goes through the shell, so the caller must quote any path holding spaces or
  // quotes, as EscapesTheScriptPathInItsManifest does with single quotes.
  Outcome shell(const std::string& command) {
    const int raw = std::system((command + " >out.txt 2>err.txt").c_str());
    // Both files are read only after std::system returns, so they hold everything the command
    // wrote.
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

// A complete script of 16 lines that runs a single iteration.
const std::string kOnePopulation =
    kVessel + population(1, "LIEBIG", "0.5") + "END DECLARE\nITERATE = 1\n";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A clean run prints its summary on standard output and writes nothing to standard error.
TEST_F(Runner, SummarisesACleanRunWithoutTheConstructionLine) {
  const Outcome outcome = run(kOnePopulation);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(contains(outcome.out, "Ran 1 iteration with 1 population. Final sizes: P1 "))
      << outcome.out;
  EXPECT_TRUE(contains(outcome.out, "log.txt holds 0 warnings.")) << outcome.out;
  EXPECT_EQ(outcome.err, "");
}

// Counts line breaks, so a last line without a trailing '\n' is not counted.
int lineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(Runner, ShowsTheWarningsAndStopsAtTheDeclarationsInStrictMode) {
  const std::string script = kVessel + "FLOWRATE = 0.2\n" + population(1, "LIEBIG", "0.5") +
                             population(2, "LIEBIG", "2") + "END DECLARE\nITERATE = 2\n";
  const std::string unknownKey =
      "  Warning! Script line 10: unknown key FLOWRATE (did you mean FLOW?) (line ignored)\n";
  Outcome outcome = run(script);
  EXPECT_EQ(outcome.status, 0);
  // P2 is not created here even though its allele value differs from P1's.
  EXPECT_TRUE(contains(outcome.out, "Not created: P2 (same gene set as P1).")) << outcome.out;
  EXPECT_TRUE(contains(outcome.out, "log.txt holds 3 warnings.")) << outcome.out;
  EXPECT_TRUE(contains(outcome.err, unknownKey)) << outcome.err;
  // The starting sizes plus iterations 1 and 2.
  EXPECT_EQ(lineCount(dir.read("popSize.txt")), 3);
  outcome = run(script, "--strict");
  EXPECT_EQ(outcome.status, 4);
  EXPECT_TRUE(contains(outcome.err, unknownKey)) << outcome.err;
  EXPECT_TRUE(contains(outcome.err, "--strict: the run stopped after script line 21, which "
                                    "produced a warning"))
      << outcome.err;
  EXPECT_TRUE(contains(outcome.out, "Ran 0 iterations")) << outcome.out;
  // In strict mode only the starting line is written, since the run stops at END DECLARE before
  // any iteration. The spectra file is still created.
  EXPECT_EQ(lineCount(dir.read("popSize.txt")), 1);
  EXPECT_TRUE(dir.exists("spectra.pop0.txt"));
}

TEST_F(Runner, StopsRightAfterTheCommandThatWarnedInStrictMode) {
  const std::string script = kVessel + population(1, "LIEBIG", "0.5") +
                             "END DECLARE\nITERATE = 2\nSET_NS = 1:5x\nITERATE = 3\n";
  const std::string warning =
      "  Warning! Script line 17: SET_NS: cannot read the concentration from \"5x\" (command "
      "ignored)\n";
  Outcome outcome = run(script);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(contains(outcome.err, warning)) << outcome.err;
  // The start, then 2 and 3 iterations: 1 + 2 + 3 = 6 lines.
  EXPECT_EQ(lineCount(dir.read("popSize.txt")), 6);
  outcome = run(script, "--strict");
  EXPECT_EQ(outcome.status, 4);
  EXPECT_TRUE(contains(outcome.err, warning)) << outcome.err;
  EXPECT_EQ(lineCount(dir.read("popSize.txt")), 3);  // the start and iterations 1 and 2
  EXPECT_EQ(lineCount(dir.read("spectra.pop0.txt")), 4);
}

// Letters A to L give 12 unknown keys. Only the first ten, A to J, are listed, so K is absent and
// 12 - 10 = 2 are counted as "more".
TEST_F(Runner, ListsTheFirstTenWarningsAndCountsTheRest) {
  std::string keys;
  for (char letter = 'A'; letter <= 'L'; ++letter) keys += std::string("UNKNOWN_") + letter + " = 1\n";
  const Outcome outcome = run(kVessel + keys + population(1, "LIEBIG", "0.5") + "END DECLARE\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(contains(outcome.err, "unknown key UNKNOWN_J")) << outcome.err;
  EXPECT_FALSE(contains(outcome.err, "unknown key UNKNOWN_K")) << outcome.err;
  EXPECT_TRUE(contains(outcome.err, "  2 more in log.txt\n")) << outcome.err;
}

TEST_F(Runner, ChecksAScriptWithoutRunningIt) {
  const std::string warned = kVessel + population(1, "LIEBIG", "0.5") +
                             "END DECLARE\nITERATE = 2\nSET_FLOW = 0.2 = 0.3\nITERATE = 3\n";
  // In check mode the folder given by -C is not created either, as the loop below shows for
  // "unmade".
  Outcome outcome = run(warned, "--check --every 5 -C unmade");
  EXPECT_EQ(outcome.status, 4);
  // In check mode the warning goes to standard output without the two leading spaces a run prints,
  // and the count goes to standard error.
  EXPECT_EQ(outcome.out,
            "Warning! Script line 17: cannot read a value for SET_FLOW from \" 0.2 = 0.3\" "
            "(ignored)\n");
  EXPECT_EQ(outcome.err, "microcosm --check: 1 warning\n");
  for (const char* file : {"popSize.txt", "log.txt", "popCodes.txt", "dump.txt", "unmade"}) {
    EXPECT_FALSE(dir.exists(file)) << file;
  }
  outcome = run(kOnePopulation, "--check");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "microcosm --check: 0 warnings\n");
  // Iterations are not computed: a command asking for two billion of them is checked at once.
  outcome = run(kVessel + population(1, "LIEBIG", "0.5") +
                    "END DECLARE\nITERATE = 2000000000\nS_ITERATE = 2000000000\n",
                "--check");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "microcosm --check: 0 warnings\n");
  // A script with no END DECLARE fails the check with status 1, and check mode writes no log.txt
  // even then.
  outcome = run(kVessel + "ITERATE = 1\n", "--check");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_FALSE(dir.exists("log.txt"));
}

// The lines a batch check printed for script `name`, as a check of that script alone prints
// them: "name: " leads them, after "microcosm --check: " on the runner's own lines.
std::string linesFor(const std::string& text, const std::string& name) {
  // The runner's own lines in a batch carry the script's name after this prefix. Script lines
  // carry the name first.
  const std::string own = "microcosm --check: ";
  std::istringstream lines(text);
  std::string found;
  for (std::string line; std::getline(lines, line);) {
    // rfind(prefix, 0) == 0 is a prefix test. For example, "microcosm --check: a.txt: 1 warning"
    // becomes "microcosm --check: 1 warning". The + 2 skips the ": " after the name.
    if (line.rfind(own + name + ": ", 0) == 0) {
      found += own + line.substr(own.size() + name.size() + 2) + '\n';
    } else if (line.rfind(name + ": ", 0) == 0) {
      found += line.substr(name.size() + 2) + '\n';
    }
  }
  return found;
}

// Each script of a batch check is checked as if alone: its lines, led by its name, are those of
// its own check, whatever the scripts before it declared; the status is the gravest.
TEST_F(Runner, ChecksSeveralScriptsEachAsIfAlone) {
  // The settings come before the vessel lines, and substr drops kVessel's own "DECLARE\n" so the
  // script has a single DECLARE. If these settings carried over into the later scripts of the
  // batch, their lines would differ from their lone checks.
  const std::string changesSettings =
      "DECLARE\nMIN_POP_SIZE = 1e15\nSIS_ACT = 7\nPENALTY_MAX_GENES = 1\nPENALTY_K = 5\n"
      "BETA_MEAN_NS = 0.99\nPHAGE_PER_CELL_NORM = 2\nK_N_PHAGE = 1e-3\n" +
      kVessel.substr(std::string("DECLARE\n").size()) + population(1, "SEMI_INHIBITORY", "0.5") +
      "END DECLARE\nITERATE = 1\n";
  // The scripts end in different ways: warnings (status 4), no DECLARE or no END DECLARE (status
  // 1), and clean (status 0). They are checked in this order, so each later script follows ones
  // that declared or warned.
  const std::vector<std::pair<std::string, std::string>> scripts = {
      {"settings.txt", changesSettings},
      {"defaults.txt", kOnePopulation + "ADD_PHAGE = type: 0; p_size: 1e6; virulence: 10\n"},
      {"warned.txt", kVessel + "FLOWRATE = 0.2\n" + population(1, "LEIBIG", "0.5") +
                         "END DECLARE\nSET_NS = 1:5x\n"},
      {"undeclared.txt", "ITERATE = 1\n"},
      {"unended.txt", kVessel + population(1, "LIEBIG", "0.5")},
      // A message of two lines: both are the script's.
      {"twolines.txt", kVessel + "POPULATION = 1\nSIZE = 1e6\nSYNTHESIZER = NOSUCH\n"
                                 "GENE_N = 1; allele_values: 1; allele_concentrations: 1\n"
                                 "END POP\nEND DECLARE\n"},
      {"clean.txt", kOnePopulation}};
  std::string names;
  for (const auto& [name, script] : scripts) {
    std::ofstream(name) << script;
    names += " " + name;
  }
  const Outcome batch = shell(std::string(RUNNER) + " --check" + names);
  // The batch status is 1, from undeclared.txt and unended.txt, even though other scripts only
  // warn or are clean.
  EXPECT_EQ(batch.status, 1);
  for (const auto& [name, script] : scripts) {
    const Outcome alone = shell(std::string(RUNNER) + " --check " + name);
    EXPECT_EQ(linesFor(batch.out, name), alone.out) << name;
    EXPECT_EQ(linesFor(batch.err, name), alone.err) << name;
  }
  // Without a failing script the gravest status is warned.txt's 4. With only clean scripts it is
  // 0.
  EXPECT_EQ(shell(std::string(RUNNER) + " --check clean.txt warned.txt defaults.txt").status, 4);
  EXPECT_EQ(shell(std::string(RUNNER) + " --check clean.txt defaults.txt").status, 0);
  // Without --check, two scripts are refused before anything runs, so no popSize.txt appears.
  const Outcome run = shell(std::string(RUNNER) + " clean.txt defaults.txt");
  EXPECT_NE(run.status, 0);
  EXPECT_TRUE(contains(run.err, "a run takes one script")) << run.err;
  EXPECT_FALSE(dir.exists("popSize.txt"));
}

// -C creates nested folders as needed. A plain file at that path is refused.
TEST_F(Runner, CreatesItsFolderAndRefusesAFileInItsPlace) {
  Outcome outcome = run(kOnePopulation, "-C made/below");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(dir.exists("made/below/popSize.txt"));
  std::ofstream("taken") << "a file";
  outcome = run(kOnePopulation, "-C taken");
  EXPECT_NE(outcome.status, 0);
  EXPECT_TRUE(contains(outcome.err, "\"taken\" exists and is not a folder")) << outcome.err;
}

// SPECIFIC = 0 and no SUBSTRATES_SS line. The run still ends with status 0, and log.txt names the
// missing key.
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
            "  Warning! Script line 10: ITERATE is a command; commands run only after END DECLARE "
            "(line ignored)\n"
            "microcosm: the script has no END DECLARE line, so no model was built and no command "
            "ran (see log.txt)\n");
}

TEST_F(Runner, EndsCleanlyWhenAPluginThrowsSomethingElseThanAStandardException) {
  // The plug-in is installed in a "trophic" folder of the temporary folder, and its INCREASER name
  // is used in the population below.
  dir.install(THROWING_INT_PLUGIN, "trophic", "libthrowing_int" PLUGIN_EXTENSION);
  const Outcome outcome = run(kVessel + population(1, "THROWING_INT", "1") +
                              "END DECLARE\nITERATE = 3\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(contains(outcome.err, "the run failed at script line 16: an exception that is not "
                                    "a standard exception (for example from a plug-in) (see "
                                    "log.txt)"))
      << outcome.err;
  EXPECT_TRUE(contains(dir.read("log.txt"), "Error! The run stopped at script line 16"));
  // Even a failed run leaves its spectra file.
  EXPECT_TRUE(dir.exists("spectra.pop0.txt"));
}

TEST_F(Runner, NamesTheFilesItCouldNotWrite) {
  // A folder with the spectra file's name makes that file unwritable, which gives status 3.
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

// Two populations of 4096 genotypes each: enough for the growth to run on several threads.
std::string parallelCommunity() {
  // 4096 allele values from 0.001 to 4.096 in steps of 0.001, each with concentration 1.
  std::string values = "0.001", shares = "1";
  for (int a = 2; a <= 4096; ++a) {
    values += "," + std::to_string(a * 0.001);
    shares += ",1";
  }
  const std::string gene = "GENE_N = 1; allele_values: " + values +
                           "; allele_concentrations: " + shares + "\n";
  return kVessel + "POPULATION = 1\nSIZE = 1e6\nINCREASER = LIEBIG\n" + gene + "END POP\n" +
         "POPULATION = 2\nSIZE = 1e6\nINCREASER = SYMBIOTIC\n" + gene +
         "GENE_I = 1; allele_values: 1; allele_concentrations: 1\nEND POP\n" +
         "END DECLARE\nITERATE = 5\n";
}

TEST_F(Runner, TakesItsOutputAndThreadOptions) {
  const std::string script = parallelCommunity();
  const Outcome thin = run(script, "--every 2 --no-spectra --threads 2");
  EXPECT_EQ(thin.status, 0) << thin.err;
  EXPECT_TRUE(contains(thin.out, "with 2 populations")) << thin.out;
  EXPECT_FALSE(dir.exists("spectra.pop0.txt"));
  const std::string onTwoThreads = dir.read("popSize.txt");
  EXPECT_EQ(std::count(onTwoThreads.begin(), onTwoThreads.end(), '\n'),
            4);  // the start, iterations 2 and 4, and the last one, 5
  EXPECT_EQ(run(script, "--every 2 --no-spectra --threads 1").status, 0);
  // Two threads and one thread must give identical bytes.
  EXPECT_EQ(dir.read("popSize.txt"), onTwoThreads);
  for (const char* bad : {"--every 0", "--threads -1", "--every x"}) {
    const Outcome refused = run(script, bad);
    EXPECT_NE(refused.status, 0) << bad;
    // bad[2] is the first letter after "--": 'e' for "--every", otherwise "--threads".
    EXPECT_TRUE(contains(refused.err, bad[2] == 'e' ? "--every" : "--threads")) << refused.err;
  }
}

// Two Ctrl-C during an iteration end the run at once, as a Ctrl-C ends a program: killed by
// SIGINT on Unix, exit status 130 on Windows (where the C library's own default is 3, the
// runner's "file not written").
TEST_F(Runner, ASecondCtrlCEndsTheRunAsCtrlCEndsAProgram) {
  dir.install(INTERRUPTING_PLUGIN, "trophic", "libinterrupting" PLUGIN_EXTENSION);
  std::ofstream("script.txt") << kVessel + population(1, "INTERRUPTING", "1") +
                                     "END DECLARE\nITERATE = 5\n";
  const int raw = std::system((std::string(RUNNER) + " script.txt >out.txt 2>err.txt").c_str());
#if defined(_WIN32)
  const int status = raw;
#else
  // The shell std::system runs reports a command killed by SIGINT as status 130 itself.
  const int status = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
#endif
  EXPECT_EQ(status, 130);
}

// run.json, line by line as the runner writes it.
// In a community of one, the donor of a random transfer is the acceptor: every drawn gene is one
// it already has, and the model refuses each transfer.
TEST_F(Runner, ARandomTransferTheModelRefusesIsAnOutcomeButAScriptedOneIsAWarning) {
  const std::string declarations =
      kVessel + "HGT_PROBABILITY = 1\nHGT_SS_PROB = 1\nPOPULATION = 1\nSIZE = 1e6\n"
                "INCREASER = LIEBIG\nGENE_N = 1; allele_values: 1; allele_concentrations: 1\n"
                "GENE_S = 1; allele_values: 1; allele_concentrations: 1\nEND POP\nEND DECLARE\n";
  // One population both donates and accepts, so each of the 3 S_ITERATE transfers is refused.
  // Refused random transfers are not warnings, so even strict mode ends with 0.
  Outcome outcome = run(declarations + "S_ITERATE = 3\n", "--strict");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(contains(outcome.out, "Events, transfer: 3 random (3 refused), 0 scripted (0 "
                                    "refused)."))
      << outcome.out;
  EXPECT_TRUE(contains(outcome.out, "log.txt holds 0 warnings.")) << outcome.out;
  EXPECT_TRUE(contains(dir.read("log.txt"), "Already has such gene: type = 1, num = 0\n"));
  const std::string json = dir.read("run.json");
  EXPECT_TRUE(contains(json, "  \"warnings\": 0,\n  \"first_warning\": null,\n")) << json;
  EXPECT_TRUE(contains(json, "\"transfer\": {\"script_fired\": 0, \"script_refused\": 0, "
                             "\"random_fired\": 3, \"random_refused\": 3}"))
      << json;
  // A header line plus one line for each of the 3 refused transfers.
  EXPECT_EQ(lineCount(dir.read("events.csv")), 4);
  // The same refusal from a scripted HGT line is a warning, so strict mode stops with status 4.
  outcome = run(declarations +
                    "HGT = ACCEPTOR: 1; DONOR: 1; GENE_TYPE: S; SUB_NUM: 1; P_SIZE: 100\n",
                "--strict");
  EXPECT_EQ(outcome.status, 4);
  EXPECT_TRUE(contains(outcome.err, "  Already has such gene: type = 1, num = 0\n")) << outcome.err;
}

TEST_F(Runner, RecordsACompletedRunInItsManifest) {
  const std::string script =
      kVessel + population(1, "LIEBIG", "0.5") + "END DECLARE\nITERATE = 5\n";
  ASSERT_EQ(run(script, "--every 2 --threads 2 --no-spectra --strict").status, 0);
  const std::string json = dir.read("run.json");
  // The path is taken absolute and in UTF-8, as run.json records it.
  const std::string path = (std::filesystem::current_path() / "script.txt").u8string();
  for (const std::string& line :
       {std::string("  \"program\": \"microcosm\",\n"),
        "  \"script\": {\"path\": \"" + path + "\", \"sha256\": \"" + Sha256::of(script) + "\"},\n",
        std::string("  \"options\": {\"every\": 2, \"threads\": 2, \"no_spectra\": true, "
                    "\"stop_when_extinct\": false, \"strict\": true, \"checkpoint_every\": 0, "
                    "\"sizes_at\": [], \"invasion_window\": 10},\n"),
        std::string("  \"seed\": 5,\n  \"seed_from_script\": true,\n"),
        std::string("  \"outcome\": {\"status\": \"completed\", \"iteration\": 5},\n"),
        std::string("  \"iterations\": 5,\n  \"recorded\": {\"every\": 2, \"first\": 0, \"last\": 5},\n"),
        std::string("  \"warnings\": 0,\n  \"first_warning\": null,\n"),
        std::string("  \"files\": [\"popSize.txt\", \"log.txt\", \"popCodes.txt\", \"events.txt\", "
                    "\"dump.substr.txt\", \"dump.txt\", \"populations.csv\", \"events.csv\"],\n"),
        std::string("  \"events\": {\"cell_addition\": {\"script_fired\": 0, "
                    "\"script_refused\": 0, \"random_fired\": 0, \"random_refused\": 0}, "
                    "\"gene_loss\": {\"script_fired\": 0, \"script_refused\": 0, "
                    "\"random_fired\": 0, \"random_refused\": 0}, "),
        std::string("}},\n  \"sizes_at\": []\n}\n")}) {
    EXPECT_TRUE(contains(json, line)) << line << "\nnot in\n" << json;
  }
  // Once the run has ended, no run.json.part is left beside run.json.
  EXPECT_FALSE(dir.exists("run.json.part"));
}

// The sizes at the asked iterations whatever --every records, exactly; the invader's growth
// rate over the window asked for.
TEST_F(Runner, KeepsTheSizesAtAskedIterationsAndTheGrowthOverTheInvasionWindow) {
  const std::string script = kVessel + population(1, "LIEBIG", "0.5") +
                             "END DECLARE\nITERATE = 2\nADD_CELLS = pop: 1; size: 1e6\n"
                             "ITERATE = 3\n";
  const Outcome outcome =
      run(script, "--every 3 --sizes-at 4,0 --sizes-at 2 --sizes-at 4,99 --invasion-window 2");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string json = dir.read("run.json");
  EXPECT_TRUE(contains(json, "\"sizes_at\": [0, 2, 4, 99], \"invasion_window\": 2}")) << json;
  // 1e6 cells declared; the addition at 2 comes after the sizes of iteration 2.
  const std::size_t kept = json.find("\n  \"sizes_at\": [{\"iteration\": 0, \"sizes\": [1000000]}, "
                                     "{\"iteration\": 2, \"sizes\": [");
  ASSERT_NE(kept, std::string::npos) << json;
  EXPECT_TRUE(contains(json.substr(kept), "]}, {\"iteration\": 4, \"sizes\": [")) << json;
  EXPECT_FALSE(contains(json, "\"iteration\": 99,"));
  const std::string events = dir.read("events.csv");
  EXPECT_TRUE(contains(events, ",growth_rate\n2,cell_addition,script,1,")) << events;
  EXPECT_FALSE(contains(events, ",yes,,\n")) << "the window ended at iteration 4: " << events;
}

TEST_F(Runner, RefusesSizesAtAndInvasionWindowsThatAreNoCountsOfIterations) {
  for (const char* bad : {"--sizes-at -1", "--sizes-at 3,x", "--sizes-at 99999999999999999999",
                          "--invasion-window 0", "--invasion-window 1.5"}) {
    const Outcome refused = run(kOnePopulation, bad);
    EXPECT_NE(refused.status, 0) << bad;
    // The (const char*, count) string constructor keeps the text before the first space, for
    // example "--sizes-at" from "--sizes-at -1".
    const std::string option(bad, std::string(bad).find(' '));
    EXPECT_TRUE(contains(refused.err, option + ": \"")) << refused.err;
    // Options are refused before anything runs, so no run.json is written.
    EXPECT_FALSE(dir.exists("run.json")) << bad;
  }
}

TEST_F(Runner, RecordsAFailedRunWithItsLineAndReason) {
  dir.install(THROWING_INT_PLUGIN, "trophic", "libthrowing_int" PLUGIN_EXTENSION);
  // The status is not checked here; only the record the failed run leaves is.
  run(kVessel + population(1, "THROWING_INT", "1") + "END DECLARE\nITERATE = 3\n");
  const std::string json = dir.read("run.json");
  EXPECT_TRUE(contains(json, "  \"outcome\": {\"status\": \"failed\", \"iteration\": 0, "
                             "\"line\": 16, \"reason\": \"an exception that is not a standard "
                             "exception (for example from a plug-in)\"},\n"))
      << json;
  EXPECT_TRUE(contains(json, "\"events.csv\", \"spectra.pop0.txt\"],\n")) << json;
}

TEST_F(Runner, RecordsAScriptWithoutDeclarations) {
  // Without a DECLARE line there is no seed and nothing recorded, yet run.json and some result
  // files are still listed.
  run("no declaration here\n");
  const std::string json = dir.read("run.json");
  EXPECT_TRUE(contains(json, "  \"seed\": null,\n")) << json;
  EXPECT_TRUE(contains(json, "\"status\": \"no_declaration\"")) << json;
  EXPECT_TRUE(contains(json, "  \"recorded\": null,\n")) << json;
  EXPECT_TRUE(contains(json, "  \"files\": [\"events.txt\", \"dump.substr.txt\", \"dump.txt\", "
                             "\"populations.csv\", \"events.csv\"],"))
      << json;
}

// Quotes, backslashes and non-ASCII letters in the script's path stay one JSON string.
TEST_F(Runner, EscapesTheScriptPathInItsManifest) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows names hold no backslash and cmd quotes differently";
#endif
  // "Zo", the two UTF-8 bytes of an e with diaeresis, a space, a double quote, "runs" and a
  // backslash.
  const std::string folder = "Zo\xC3\xAB \"runs\\";
  std::filesystem::create_directory(std::filesystem::u8path(folder));
  std::ofstream(std::filesystem::u8path(folder) / "script.txt") << kOnePopulation;
  // Single quotes keep the double quote and backslash literal in the shell.
  const Outcome outcome = shell(std::string(RUNNER) + " '" + folder + "/script.txt'");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // In JSON the quote becomes \" and the backslash \\. The UTF-8 bytes are kept as they are.
  const std::string escaped =
      std::filesystem::current_path().u8string() + "/Zo\xC3\xAB \\\"runs\\\\/script.txt";
  EXPECT_TRUE(contains(dir.read("run.json"), "{\"path\": \"" + escaped + "\", "))
      << dir.read("run.json");
}

#if !defined(_WIN32)
// Signals and posix_spawn are Unix's: the interruption tests run there.

// A run long enough to be interrupted, started as a child process; stdout and stderr go to
// files of the folder.
class RunnerProcess : public Runner {
 protected:
  // popSize.txt is removed first so that waitForSizeLines does not count a previous run's lines.
  // options is taken by value so that argument.data() yields the mutable char* argv needs; argv
  // points into options, which lives until posix_spawn returns. The child gets out.txt and err.txt
  // on descriptors 1 and 2, and the test's own environment.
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
    // On failure ASSERT_EQ returns from start at once, leaving child at 0 and the file actions not
    // destroyed.
    ASSERT_EQ(posix_spawn(&child, RUNNER, &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
  }

  // Waits, on the folder's content, until `ready` holds (a minute at most); says whether it does.
  template <typename Condition>
  static bool waitFor(Condition ready) {
    // At most 60000 polls of at least a millisecond each, so about a minute or more. The final
    // ready() is evaluated again, so the result reflects the folder's state at return.
    for (int polls = 0; polls < 60000 && !ready(); ++polls) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ready();
  }
  // The lineCount called here is the member taking a file name, which hides the free function
  // taking text.
  void waitForLines(const std::string& file, std::size_t lines) {
    ASSERT_TRUE(waitFor([&] { return lineCount(file) >= lines; })) << file;
  }
  void waitForSizeLines(std::size_t lines) { waitForLines("popSize.txt", lines); }

  // Blocks until the child ends and returns the raw waitpid status, which callers decode with
  // WIFEXITED, WEXITSTATUS or WTERMSIG.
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
  // The "Iter" lines of a spectra file, counting whole lines only.
  std::size_t spectraIterations(const std::string& file) const {
    const std::string text = dir.read(file);
    // Only the text up to the last '\n' is kept, so a part line from a killed write is not
    // counted. With no '\n' at all, npos + 1 wraps to 0 and the text is empty.
    std::istringstream lines(text.substr(0, text.rfind('\n') + 1));
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) count += line.rfind("Iter ", 0) == 0;
    return count;
  }

  std::string lastLine(const std::string& file) const {
    std::string text = dir.read(file);
    // One trailing line break is dropped. The last line then follows the last remaining '\n', or
    // is the whole text when there is none, since npos + 1 wraps to 0.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);
  }

  // Set by start and waited for by finish. A test calling start twice must call finish in between,
  // as the loop below does.
  pid_t child = 0;
};

// Two billion iterations: this run ends only when a signal stops it.
const std::string kEndless =
    kVessel + population(1, "LIEBIG", "0.5") + "END DECLARE\nITERATE = 2000000000\n";

TEST_F(RunnerProcess, StopsAfterTheIterationInProgressOnSigintOrSigterm) {
  for (int signal : {SIGINT, SIGTERM}) {
    start(kEndless);
    // Three lines mean the start and two completed iterations, so the run is inside its ITERATE.
    waitForSizeLines(3);
    const std::string running = dir.read("run.json");
    EXPECT_TRUE(contains(running, "\"ended\": null,\n  \"outcome\": {\"status\": \"running\"")) << running;
    kill(child, signal);
    const int status = finish();
    ASSERT_TRUE(WIFEXITED(status)) << signal;
    // 128 + signal: 130 for SIGINT and 143 for SIGTERM. Unlike a second Ctrl-C, the process exits
    // rather than being killed.
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    // The first line of popSize.txt holds the starting sizes, so the iterations are the other
    // lines.
    const std::size_t iterations = lineCount("popSize.txt") - 1;
    const std::string count = std::to_string(iterations);
    EXPECT_TRUE(contains(dir.read("run.json"),
                         "  \"outcome\": {\"status\": \"interrupted\", \"iteration\": " + count +
                             ", \"by\": \"signal\", \"reason\": \"the run was interrupted at iteration " +
                             count +
                             "\"},\n  \"iterations\": " + count + ",\n"))
        << dir.read("run.json");
    EXPECT_EQ(lastLine("log.txt"),
              "The run was interrupted at iteration " + std::to_string(iterations));
    EXPECT_EQ(spectraIterations("spectra.pop0.txt"), iterations);
    // dump.substr.txt has one line per iteration and no starting line, so it matches the count
    // exactly.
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
  // The uninterrupted reference run, in its own folder "full".
  ASSERT_EQ(shell(std::string(RUNNER) + " -C full full/script.txt").status, 0);
  start(script, {"--checkpoint-every", "1000"});
  waitForSizeLines(3);
  kill(child, SIGINT);
  const int status = finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  ASSERT_TRUE(dir.exists("checkpoint.mcp"));
  // "." resumes in the test folder itself, where the interrupted run wrote its files.
  const Outcome resumed = shell(std::string(RUNNER) + " --resume .");
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  for (const char* file : {"popSize.txt", "popCodes.txt", "events.txt", "dump.txt",
                           "dump.substr.txt", "spectra.pop0.txt", "populations.csv",
                           "events.csv"}) {
    EXPECT_TRUE(dir.read(file) == dir.read(std::string("full/") + file)) << file;
  }
  EXPECT_FALSE(dir.exists("checkpoint.mcp"));
}

// The first Ctrl-C comes while an iteration is surely in progress (the plug-in waits in it), so
// the run could only stop after it; the second ends the process at once.
TEST_F(RunnerProcess, ASecondSigintEndsAtOnce) {
  // The library name is fixed with .so, since these tests are built only where posix_spawn exists.
  dir.install(WAITING_PLUGIN, "trophic", "libwaiting.so");
  start(kVessel + population(1, "WAITING", "1") + "END DECLARE\nITERATE = 5\n");
  // The file "waiting" appearing is what tells the test the plug-in has entered an iteration.
  ASSERT_TRUE(waitFor([&] { return dir.exists("waiting"); }));
  kill(child, SIGINT);
  // The runner says it stops after the iteration; the second Ctrl-C does not wait for that.
  waitForLines("err.txt", 2);
  kill(child, SIGINT);
  const int status = finish();
  // This time the process is killed by SIGINT, not exiting with 130 as after a single signal.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

// A killed run leaves no file that looks complete but is cut short: the files written at the
// end are missing, those that grow hold the lines of completed iterations. A SIGKILL that lands
// inside a write may stop it part way (the system copies a write page by page), so only the
// lines up to the last line break are counted.
TEST_F(RunnerProcess, AKilledRunKeepsEveryCompletedIteration) {
  start(kEndless);
  // Five lines: the start and four completed iterations before the kill.
  waitForSizeLines(5);
  kill(child, SIGKILL);
  // The status does not matter: SIGKILL always ends the process.
  finish();
  for (const char* file : {"events.txt", "dump.txt", "popCodes.txt"}) {
    EXPECT_FALSE(dir.exists(file)) << file;
  }
  const std::size_t iterations = lineCount("popSize.txt") - 1;
  // The + 1 lets the spectra and dump.substr.txt lines lag popSize.txt by one iteration, since the
  // kill may fall between the writes of a single iteration.
  EXPECT_GE(spectraIterations("spectra.pop0.txt") + 1, iterations);
  EXPECT_GE(lineCount("dump.substr.txt") + 1, iterations);
}

#endif

}  // namespace
