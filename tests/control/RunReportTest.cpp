// A processor runs many scripts, each from a clean slate, and tells what its files could not
// take.
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "control/Settings.h"
#include "populations/PolymorphPopulation.h"
#include "support/CerrCapture.h"
#include "support/ScriptRun.h"
#include "support/TempWorkDir.h"

namespace {

// Files compared between a reused processor and a fresh one; the spectra files are per population,
// numbered from 0.
const char* const kResultFiles[] = {"popSize.txt", "log.txt",  "popCodes.txt",     "events.txt",
                                    "dump.txt",    "dump.substr.txt", "spectra.pop0.txt",
                                    "spectra.pop1.txt", "spectra.pop2.txt"};

// A declaration opening with no populations and no END DECLARE; on its own it gives kNoEndDeclare.
Lines vessel() {
  return {"DECLARE",     "NONSPECIFIC = 1", "SPECIFIC = 1", "SUBSTRATES_NS = 10",
          "SUBSTRATES_SS = 0", "VOLUME = 1", "FLOW = 0.1", "COMSUB = 10", "RANDOM_SEED = 5"};
}

Lines withVessel(const Lines& rest) {
  Lines lines = vessel();
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

// Two populations and a phage, deterministic then stochastic: it leaves state everywhere.
const Lines kBusyScript = withVessel(
    {"MUT_PROBABILITY = 0.5", "POPULATION = 1", "SIZE = 1e8", "INCREASER = LIEBIG",
     "GENE_N = 1; allele_values: 1, 2; allele_concentrations: 1, 1", "END POP", "POPULATION = 2",
     "SIZE = 1e8", "GENE_N = 1; allele_values: 1; allele_concentrations: 1",
     "GENE_I = 1; allele_values: 1; allele_concentrations: 1", "END POP", "PHAGE = 3",
     "SIZE = 1e9", "GENE_V = 1; allele_values: 2; allele_concentrations: 1", "END PHAGE",
     "END DECLARE", "ITERATE = 5", "S_ITERATE = 5", "SET_FLOW = 0.2"});

// One population over three iterations, so popSizesLog ends with four entries: the declared state
// plus one per iteration.
const Lines kSmallScript = withVessel(
    {"POPULATION = 1", "SIZE = 1e6", "INCREASER = LIEBIG",
     "GENE_N = 1; allele_values: 0.5; allele_concentrations: 1", "END POP", "END DECLARE",
     "ITERATE = 3"});

// Swallows the constructor's message; the processor lives on the heap, so it outlasts the working
// folders the tests create.
std::unique_ptr<OpenProcessor> quietProcessor() {
  CerrCapture constructionMessage;
  return std::make_unique<OpenProcessor>(nullptr, nullptr, nullptr);
}

// The reused processor runs the busy script and then the small one; the fresh processor runs only
// the small one, and every output must match.
TEST(ReusedProcessor, GivesWhatAFreshProcessorGives) {
  std::unique_ptr<OpenProcessor> reused = quietProcessor();
  std::unique_ptr<OpenProcessor> fresh = quietProcessor();
  {
    // This block ends the first working folder before the second one is made.
    TempWorkDir first;
    reused->processScript(kBusyScript);
  }
  // The substrate dump lines of a process accumulate over its runs by design; start both equal.
  Settings::DUMP_SUBSTR.clear();
  TempWorkDir again;
  reused->processScript(kSmallScript);
  Settings::DUMP_SUBSTR.clear();
  TempWorkDir once;
  fresh->processScript(kSmallScript);
  // Each file must be absent in both folders or have the same content in both.
  for (const char* file : kResultFiles) {
    EXPECT_EQ(again.exists(file), once.exists(file)) << file;
    EXPECT_EQ(again.read(file), once.read(file)) << file;
  }
  EXPECT_EQ(reused->getHistory().popSizesLog, fresh->getHistory().popSizesLog);
  EXPECT_EQ(reused->getHistory().events, fresh->getHistory().events);
  EXPECT_EQ(reused->spectraFileCount(), fresh->spectraFileCount());
  // 3 comes from the small script alone, not from the busy run's iterations added on.
  EXPECT_EQ(reused->getIteration(), 3);
}

TEST(ReusedProcessor, StartsItsIterationCountAtZeroWithoutEndDeclare) {
  std::unique_ptr<OpenProcessor> processor = quietProcessor();
  TempWorkDir dir;
  processor->processScript(kSmallScript);
  ASSERT_EQ(processor->getIteration(), 3);
  // A DECLARE without END DECLARE still resets the iteration count to 0.
  processor->processScript({"DECLARE", "NONSPECIFIC = 1"});
  EXPECT_EQ(processor->getIteration(), 0);
}

TEST(RunReport, NamesEveryResultFileThatIsADirectory) {
  std::unique_ptr<OpenProcessor> processor = quietProcessor();
  TempWorkDir dir;
  // A directory standing where a result file goes makes that file unwritable; the report lists the
  // files in this order.
  for (const char* file : {"popSize.txt", "events.txt", "spectra.pop0.txt"}) {
    std::filesystem::create_directory(file);
  }
  processor->processScript(kSmallScript);
  EXPECT_EQ(processor->getReport().unwritableFiles,
            std::vector<std::string>({"popSize.txt", "events.txt", "spectra.pop0.txt"}));
  // The log is still written and the history still filled.
  EXPECT_TRUE(processor->getReport().logWritten);
  EXPECT_EQ(processor->getHistory().popSizesLog.size(), 4u);  // the caller still gets its data
}

// A folder that takes no files: read-only for an ordinary user; for root, who may write anyway,
// a working folder that has been removed.
TEST(RunReport, NamesEveryFileOfAFolderThatTakesNone) {
#if defined(_WIN32)
  GTEST_SKIP() << "a Windows folder takes its owner's files even when read-only, and the "
                  "working folder cannot be removed";
#else
  std::unique_ptr<OpenProcessor> processor = quietProcessor();
  TempWorkDir dir;
  const std::filesystem::path base = std::filesystem::current_path();
  const std::filesystem::path work = base / "work";
  std::filesystem::create_directory(work);
  std::filesystem::current_path(work);
  // Root removes the working folder; any other user makes it read and execute only (0500).
  if (geteuid() == 0) {
    std::filesystem::remove(work);
  } else {
    chmod(work.c_str(), 0500);
  }
  processor->processScript(kSmallScript);
  // Returns to the base folder and restores write permission (0700), so TempWorkDir can clean up.
  std::filesystem::current_path(base);
  chmod(work.c_str(), 0700);
  const RunReport& report = processor->getReport();
  EXPECT_FALSE(report.logWritten);
  // Every file the run tried is listed in the order it tried them, with popCodes.txt first.
  EXPECT_EQ(report.unwritableFiles,
            std::vector<std::string>({"popCodes.txt", "popSize.txt", "log.txt", "dump.txt",
                                      "dump.substr.txt", "events.txt", "populations.csv",
                                      "events.csv", "spectra.pop0.txt"}));
  EXPECT_EQ(processor->getHistory().popSizesLog.size(), 4u);
#endif
}

TEST_F(Run, InfectedCellsOfAHostCodedLikeAPhageAreKept) {
  run(withVessel({"POPULATION = 1", "SIZE = 1e8", "INCREASER = HILL_1_3", "SYNTHESIZER = SIMPLE",
                  "GENE_S = 1; allele_values: 1; allele_concentrations: 1", "END POP",
                  "PHAGE = 2", "SIZE = 1e9",
                  "GENE_V = 1; allele_values: 2; allele_concentrations: 1", "END PHAGE",
                  "END DECLARE", "ITERATE = 2"}));
  // The set holds the host, the phage and the infected cells; populations[2] is the infected
  // population, and only populations[1] counts as a phage.
  const PopulationSet set = processor->getPopulationSet();
  ASSERT_EQ(set.size(), 3u);
  ASSERT_EQ(set.infected.size(), 1u);
  EXPECT_EQ(set.infected[0], set.populations[2]);
  EXPECT_GT(set.populations[2]->size, 0);
  EXPECT_EQ(set.phages, std::vector<PolymorphPopulation*>({set.populations[1]}));
  EXPECT_EQ(processor->getHistory().popSizesLog.back().size(), 3u);
}

// failedLine is 0 when no line failed; otherwise it is the 1-based number of the failing line.
struct OutcomeCase {
  const char* name;
  Lines lines;
  RunReport::Outcome outcome;
  unsigned int failedLine;
};

// Lets gtest print a case by its name.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class Outcomes : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcomes, SayWhyTheRunStopped) {
  std::unique_ptr<OpenProcessor> processor = quietProcessor();
  TempWorkDir dir;
  // Exceptions are ignored, because the report must tell the outcome even when the run throws.
  try {
    processor->processScript(GetParam().lines);
  } catch (const std::exception&) {
  }
  EXPECT_EQ(processor->getReport().outcome, GetParam().outcome);
  EXPECT_EQ(processor->getReport().failedLine, GetParam().failedLine);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, Outcomes,
    ::testing::Values(
        OutcomeCase{"Completed", kSmallScript, RunReport::Outcome::kCompleted, 0},
        OutcomeCase{"NoDeclare", {"NONSPECIFIC = 1", "ITERATE = 1"},
                    RunReport::Outcome::kNoDeclare, 0},
        OutcomeCase{"NoEndDeclare", vessel(), RunReport::Outcome::kNoEndDeclare, 0},
        OutcomeCase{"Failed",
                    withVessel({"END DECLARE", "MUTATION = pop: 3; gene_type: N; sub_num: 0; from: "
                                               "1; to: 2; count: 0.1"}),
                    RunReport::Outcome::kFailed, 11}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
