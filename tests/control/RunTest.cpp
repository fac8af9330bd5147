/*
 * Runs whole scripts through the Run fixture and checks what a run leaves behind: the output files
 * in the temporary directory, the text of log.txt, and the processor's history, report and
 * population set. Each script is assembled from a fixed nine-line vessel declaration, population
 * blocks and trailing commands, so script line numbers in expected messages can be counted from
 * these pieces. run() finishes the whole script before any check is made, so every assertion sees
 * the state after the run. The Blocks cases test declaration handling only; the remaining tests
 * cover a missing DECLARE, repeated runs in one process, a thrown error, an interrupt and
 * caller-supplied initial tables.
 */
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/PluginExtension.h"
#include "control/MiraProcessorTextOut.h"
#include "control/Settings.h"
#include "populations/PolymorphPopulation.h"
#include "strategies/trophic/IncreasersCollection.h"
#include "support/CerrCapture.h"
#include "support/ScriptRun.h"
#include "support/TempWorkDir.h"

namespace {

const Lines kVessel = {"DECLARE",           "NONSPECIFIC = 1", "SPECIFIC = 1",
                       "SUBSTRATES_NS = 10", "SUBSTRATES_SS = 0", "VOLUME = 1",
                       "FLOW = 0.1",        "COMSUB = 10",     "RANDOM_SEED = 5"};

Lines population(int number, const std::string& gene, const std::string& strategy = "LIEBIG") {
  return {"POPULATION = " + std::to_string(number), "SIZE = 1e6", "K_DEATH = 1e-13",
          "INCREASER = " + strategy, gene, "END POP"};
}

// Two alleles, 0.5 and 2, at equal concentration. The spectra file reports them as shares, (0.5,
// 0.5) and (2, 0.5).
const char* const kGeneN = "GENE_N = 1; allele_values: 0.5, 2; allele_concentrations: 1, 1";

// A gene line of gene 1 with `count` equally frequent alleles.
std::string geneWithAlleles(const std::string& key, int count) {
  // Both lists are built in step so they always have the same length. For example, count 3 gives
  // values "1,2,3" and concentrations "1,1,1", and count 0 leaves both empty.
  std::string values, concentrations;
  for (int a = 1; a <= count; ++a) {
    values += (a > 1 ? "," : "") + std::to_string(a);
    concentrations += a > 1 ? ",1" : "1";
  }
  return key + " = 1; allele_values: " + values + "; allele_concentrations: " + concentrations;
}

// Parts are joined in the order given, so script line numbers simply add up across the parts.
Lines script(std::initializer_list<Lines> parts) {
  Lines lines;
  for (const Lines& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

// Counts newline characters only, so a final line without a trailing newline is not counted.
std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(Run, LeavesOneRecordPerIterationInEveryFile) {
  // The two populations share kGeneN but use different increasers, and both are created.
  run(script({kVessel, population(1, kGeneN), population(2, kGeneN, "SYMBIOTIC"),
              {"END DECLARE", "ITERATE = 3"}}));
  const std::string sizes = dir.read("popSize.txt");
  // ITERATE = 3 gives four records: one written at initialisation and one per iteration.
  EXPECT_EQ(lineCount(sizes), 4u);
  // There is one tab-terminated size per population, and the first record holds the declared SIZE
  // of each.
  EXPECT_EQ(sizes.substr(0, sizes.find('\n') + 1), "1e+06\t1e+06\t\n");  // at initialisation
  for (const char* file : {"spectra.pop0.txt", "spectra.pop1.txt"}) {
    // Five lines: the population name, the initial spectrum, and then one "Iter" record for each
    // of the three iterations.
    EXPECT_EQ(lineCount(dir.read(file)), 5u) << file;
  }
  const std::string spectra = dir.read("spectra.pop1.txt");
  EXPECT_EQ(spectra.substr(0, spectra.find("\nIter 1\t")),
            "P1\nPolymorph:\t# N0\t(0.5, 0.5)\t(2, 0.5)");
  EXPECT_EQ(dir.read("popCodes.txt"), "Polymorph populations codes\n"
                                      "P1:\t| 1 | 0 | 0 | immune: 0 | phages: 0 |\n"
                                      "P2:\t| 1 | 0 | 0 | immune: 0 | phages: 0 |\n");
  const std::string dump = dir.read("dump.substr.txt");
  // Searching back from size() - 2 skips the file's trailing newline, so this finds the start of
  // the last line. For example, with "a\nb\n", rfind('\n', 2) returns 1 and the substring is
  // "b\n".
  const std::string lastDump = dump.substr(dump.rfind('\n', dump.size() - 2) + 1);
  EXPECT_EQ(lastDump.substr(0, 3), "NS\t");
  EXPECT_NE(lastDump.find("\tSS\t"), std::string::npos);
  EXPECT_TRUE(dir.exists("dump.txt"));
  EXPECT_TRUE(dir.exists("events.txt"));
  // No warnings are expected, only the seed line.
  EXPECT_EQ(log(), "Random seed: 5\n");
  EXPECT_EQ(processor->getHistory().popSizeSeries.size(), 2u);
  // Four entries, matching the four popSize.txt records: the initial state plus three iterations.
  EXPECT_EQ(processor->getHistory().nsConcentrationsLog.size(), 4u);
}

// One declaration block together with what it should produce.
struct BlockCase {
  const char* name;
  Lines block;
  const char* log;  // after the seed line
  // The number of populations expected in the set after END DECLARE.
  std::size_t populations;
};

// GoogleTest calls this to print a failing parameter, so the case name is shown instead of a raw
// byte dump.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class Blocks : public Run, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(Blocks, BuildWhatTheyDescribeAndReportWhatTheySkip) {
  // There is no ITERATE, so only declaration parsing runs. For TooManyGenotypes, 40000 × 30000
  // alleles gives 1.2e9 genotypes, which exceeds the 1e9 limit.
  run(script({kVessel, GetParam().block, {"END DECLARE"}}));
  // Warnings raised while reading the block come before the seed line in the log.
  EXPECT_EQ(log(), std::string(GetParam().log) + "Random seed: 5\n");
  EXPECT_EQ(processor->getPopulationSet().size(), GetParam().populations);
}

// Lines of the blocks below start at script line 10.
INSTANTIATE_TEST_SUITE_P(
    Declarations, Blocks,
    ::testing::Values(
        BlockCase{"MixedCaseAlleleParts",
                  population(1, "GENE_N = 1; Allele_Values: x: 1, 2; ALLELE_CONCENTRATIONS: 3,1"),
                  "", 1},
        BlockCase{"MalformedPart", population(1, "GENE_N = 1; values: 1"),
                  "Wrong alleles distribution description. Break.\n"
                  "Warning! Script line 14: GENE_N 1 skipped (no allele values)\n"
                  "Warning! Script line 10: the population has no N, S or P gene and could "
                  "neither feed nor grow (population not created)\n",
                  0},
        // What was read before the malformed part still makes the gene.
        BlockCase{"TrailingSemicolon",
                  population(1, "GENE_N = 1; allele_values: 1; allele_concentrations: 1;"),
                  "Wrong alleles distribution description. Break.\n", 1},
        BlockCase{"NumberOutsideTheSubstrates", population(1, "GENE_S = 2; allele_values: 1; "
                                                              "allele_concentrations: 1"),
                  "Warning! Script line 14: GENE_S number 2 is outside 1 to 1 (gene skipped)\n"
                  "Warning! Script line 10: the population has no N, S or P gene and could "
                  "neither feed nor grow (population not created)\n",
                  0},
        BlockCase{"UnequalLists", population(1, "GENE_N = 1; allele_values: 1, 2; "
                                                "allele_concentrations: 1"),
                  "Warning! Script line 14: GENE_N 1 skipped (2 allele values but 1 "
                  "concentrations)\nWarning! Script line 10: the population has no N, S or P gene "
                  "and could neither feed nor grow (population not created)\n",
                  0},
        BlockCase{"RepeatedGene",
                  {"POP = 1", kGeneN, "GENE_N = 1; allele_values: 3; allele_concentrations: 1",
                   "END POP"},
                  "Warning! Script line 12: GENE_N 1 skipped (declared twice in this block)\n", 1},
        BlockCase{"UnclosedBlock", {"POP = 1", kGeneN, "END PHAGE"},
                  "Warning! Script line 10: the block has no END POP line (block dropped)\n", 0},
        BlockCase{"SameGenomeTwice",
                  script({population(1, kGeneN), population(2, kGeneN)}),
                  "Can't add a population, use another addNewPopulation method\n"
                  "it->first = [ts 4]\t[ss 0]\t[n 1]\t[c ]\t[d 0]\t[i 0]\t[v 0]\tit->second = 0\n"
                  "[ts 4]\t[ss 0]\t[n 1]\t[c ]\t[d 0]\t[i 0]\t[v 0] == [ts 4]\t[ss 0]\t[n 1]\t"
                  "[c ]\t[d 0]\t[i 0]\t[v 0] ? 1\n"
                  "Warning! Script line 16: population P2 has the same gene set as population P1 "
                  "(populations are told apart by their genes, not their alleles) and was not "
                  "created\n",
                  1},
        BlockCase{"PhageWithoutGenes", {"PHAGE = 1", "SIZE = 1e6", "END PHAGE"},
                  "Warning! Script line 10: the phage has no GENE_V gene (phage not created)\n", 0},
        BlockCase{"Phage",
                  {"PHAGE = 1", "SIZE = 1e6", "GENE_V = 3; allele_values: 2; "
                   "allele_concentrations: 1", "end phage "},
                  "", 1},
        BlockCase{"TooManyGenotypes",
                  {"POP = 1", geneWithAlleles("GENE_N", 40000), geneWithAlleles("GENE_S", 30000),
                   "END POP"},
                  "Warning! Script line 10: the population has 1.2e+09 genotypes, more than 1e+09 "
                  "(population not created)\n",
                  0}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return info.param.name; });

TEST_F(Run, ABlockWithoutStrategiesUsesTheDefaults) {
  // The block has no INCREASER or strategy lines, so the processor must fill in the defaults
  // checked below.
  run(script({kVessel, {"POP = 1", kGeneN, "END POP", "END DECLARE"}}));
  PolymorphPopulation* declared = processor->getPopulationSet().getPopulation(0);
  EXPECT_EQ(declared->increaserName, "SYMBIOTIC");
  EXPECT_EQ(declared->synthesisStrategyName, "SIMPLE");
  // The default name is resolved to an actual increaser object and does not stay just a string.
  EXPECT_NE(declared->processor->increaser, nullptr);
}

TEST_F(Run, WithoutDeclareOnlyTheEndOfRunFilesAreWritten) {
  // std::cerr is captured for the lifetime of this object, so the script error can be compared
  // exactly.
  CerrCapture capture;
  run({"ITERATE = 3"});
  EXPECT_EQ(capture.text(), "Script error: no DECLARE line in the script\n");
  // Without DECLARE, the per-run files are never opened, but the end-of-run dumps are still
  // written.
  for (const char* file : {"popSize.txt", "log.txt", "popCodes.txt"}) {
    EXPECT_FALSE(dir.exists(file)) << file;
  }
  for (const char* file : {"dump.txt", "dump.substr.txt", "events.txt"}) {
    EXPECT_TRUE(dir.exists(file)) << file;
  }
}

TEST_F(Run, ASecondRunInTheProcessAddsToTheSubstrateDump) {
  const Lines lines = script({kVessel, population(1, kGeneN), {"END DECLARE", "ITERATE = 2"}});
  run(lines);
  const std::size_t first = lineCount(dir.read("dump.substr.txt"));
  // Same directory, same process: the second run appends to dump.substr.txt rather than replacing
  // it, adding one line per ITERATE step.
  run(lines);
  EXPECT_EQ(lineCount(dir.read("dump.substr.txt")), first + 2);
}

TEST_F(Run, AnErrorEndsTheRunWithItsFilesClosedAndStreamsRestored) {
  // Registers an increaser named THROWING from a plugin library. The block below selects it, so
  // the first growth step throws.
  dir.install(THROWING_PLUGIN, "trophic", "libthrowing" PLUGIN_EXTENSION);
  const Lines lines =
      script({kVessel, population(1, kGeneN, "THROWING"), {"END DECLARE", "ITERATE = 5"}});
  EXPECT_THROW(run(lines), std::runtime_error);
  EXPECT_EQ(log(), "Random seed: 5\nError! The run stopped at script line 17 (iteration 0): the "
                   "growth model failed\n");
  // Only the record written at initialisation is present.
  EXPECT_EQ(lineCount(dir.read("popSize.txt")), 1u);
  EXPECT_TRUE(dir.exists("popCodes.txt"));
  // The name line and the initial spectrum, with no iteration records.
  EXPECT_EQ(lineCount(dir.read("spectra.pop0.txt")), 2u);
  CoutCapture out;
  std::cout << "after the run";
  // std::cout still reaches its own buffer after the failed run.
  EXPECT_EQ(out.text(), "after the run");
  // The increaser registry is a static member and outlives this test, so the plugin's entry is
  // removed to keep later tests from resolving THROWING.
  IncreasersCollection::increasersMap.erase("THROWING");
}

TEST_F(Run, AnInterruptFlagSetDuringTheRunStopsItAfterTheIterationInProgress) {
  MiraProcessor::InterruptFlag flag{0};
  {
    // Anything the constructor writes to std::cerr is captured only for this scope.
    CerrCapture constructionMessage;
    processor = std::make_unique<OpenProcessor>(nullptr, nullptr, nullptr);
  }
  processor->setInterruptFlag(&flag);
  // The listener receives the number of iterations done. Storing 2 into the flag after the second
  // iteration stops the run there, and the second ITERATE never starts.
  processor->setProgressListener([&flag](long done, long) {
    if (done == 2) flag.store(2);
  });
  processor->processScript(
      script({kVessel, population(1, kGeneN), {"END DECLARE", "ITERATE = 5", "ITERATE = 5"}}));
  EXPECT_EQ(processor->getReport().outcome, RunReport::Outcome::kInterrupted);
  EXPECT_EQ(processor->getReport().interruptedAt, 2);
  // Three records: the initial state plus the two iterations completed before the stop.
  EXPECT_EQ(lineCount(dir.read("popSize.txt")), 3u);
}

TEST_F(Run, PopulationsTakeTheCallersStateWhenTheTablesFit) {
  const Lines lines = script({kVessel, population(1, kGeneN), {"END DECLARE"}});
  // The 1×1 tables match one population with one substrate. tooShort is empty, so it cannot match.
  MiraProcessor::Table ns = {{1.0}}, ss = {{2.0}}, made = {{3.0}}, tooShort;
  // The arguments are, in order, the NS, SS and synthesised tables. A single mismatching table is
  // enough for all three to be rejected with one warning.
  run(lines, &tooShort, &ss, &made);
  EXPECT_EQ(log(), "Warning! The initial state tables do not match the 1 declared populations "
                   "and their substrates (populations keep their own state)\nRandom seed: 5\n");
  // After that rejection, the population keeps its own zero NS state.
  EXPECT_EQ(processor->getPopulationSet().getPopulation(0)->capturedNS, std::vector<double>({0}));
  run(lines, &ns, &ss, &made);
  PolymorphPopulation* declared = processor->getPopulationSet().getPopulation(0);
  EXPECT_EQ(declared->capturedNS, std::vector<double>({1}));
  EXPECT_EQ(declared->capturedSS, std::vector<double>({2}));
  EXPECT_EQ(declared->synthesized, std::vector<double>({3}));
}

}  // namespace
