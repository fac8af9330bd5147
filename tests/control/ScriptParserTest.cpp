#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "control/Settings.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"
#include "strategies/trophic/SemiInhibitoryIncreaser.h"
#include "support/CerrCapture.h"
#include "support/ProbeProcessor.h"
#include "support/TempWorkDir.h"

namespace {

using Lines = std::vector<std::string>;

// Runs `lines` in a temporary directory and returns what the processor wrote to the error
// stream: the real one before the run starts, log.txt during it (less the seed line).
std::string run(ProbeProcessor& processor, const Lines& lines) {
  // The temporary directory is the working directory for the run, so the log.txt read below holds
  // only this run's output.
  TempWorkDir dir;
  CerrCapture capture;
  processor.processScript(lines);
  std::istringstream log(dir.read("log.txt"));
  std::string text = capture.text();
  // rfind with start 0 matches only at the beginning, so this drops the lines that start with the
  // seed prefix and keeps every other line with its newline restored.
  for (std::string line; std::getline(log, line);) {
    if (line.rfind("Random seed: ", 0) != 0) text += line + "\n";
  }
  return text;
}

Lines declaration(Lines body) {
  body.insert(body.begin(), "DECLARE");
  return body;
}

// Used to add END DECLARE and command lines after a declaration, since declaration() alone gives a
// script with no command section.
Lines concat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A complete substrate set: NS {1, 2}, SS {0.5}, volume 10.
const Lines kSubstrates = {"NONSPECIFIC = 2", "SPECIFIC = 1", "SUBSTRATES_NS = 1, 2",
                           "SUBSTRATES_SS = 0.5", "VOLUME = 10"};

// Both registries are cleared first, so the two lookups show that constructing the processor
// refilled them, and the capture shows it printed CONSTR while doing so.
TEST(Processor, ConstructionFillsBothRegistriesAndSaysSo) {
  IncreasersCollection::increasersMap.clear();
  SynthesisStrategies::strategiesMap.clear();
  CerrCapture capture;
  ProbeProcessor processor;
  EXPECT_EQ(capture.text(), "CONSTR\n");
  EXPECT_EQ(IncreasersCollection::getIncreaserID("SYMBIOTIC"), 12);
  EXPECT_EQ(SynthesisStrategies::getSynthStrategyID("SIMPLE"), 0);
}

// ---------------------------------------------------------------------------------------------
// Parameter keys

struct KeyCase {
  // Reads the parameter back as a double, either from a static Settings member or, through the
  // processor argument, from a processor field.
  const char* line;
  std::function<double(const ProbeProcessor&)> read;
  double expected;
};

class ParameterKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ParameterKey, SetsItsParameterWithItsConversion) {
  const KeyCase& c = GetParam();
  ProbeProcessor processor;
  EXPECT_EQ(run(processor, declaration({c.line})), "");
  // The tolerance is one millionth of the expected value, which absorbs the rounding of parameters
  // held as float; the streamed line names a failing case.
  EXPECT_NEAR(c.read(processor), c.expected, 1e-6 * std::abs(c.expected)) << c.line;
}

double minSize(const ProbeProcessor&) { return Settings::POPULATION_MIN_SIZE; }

// Several aliases reach one parameter, such as HOR_ and HGT_ forms. Keys match regardless of case,
// and spaces may surround the key and the '=' or be absent. A key may itself contain a space, and
// values may use exponent form, so 7e1 gives 70 and 2e3 gives 2000.
INSTANTIATE_TEST_SUITE_P(
    Keys, ParameterKey,
    ::testing::Values(
        KeyCase{"min_pop_size = 25", minSize, 25},
        KeyCase{"MIN_P_SIZE=12.5", minSize, 12.5},
        KeyCase{"  Min_Population_Size =   7e1", minSize, 70},
        KeyCase{"PENALTY_N = 3.5 ", [](auto&) { return Settings::PENALTY_N; }, 3.5},
        KeyCase{"PENALTY_K = 0.25", [](auto&) { return Settings::PENALTY_K; }, 0.25},
        KeyCase{"PENALTY_MAX_LEVEL = 0.4", [](auto&) { return Settings::PENALTY_MAX_LEVEL; },
                0.4f},
        KeyCase{"PENALTY_MAX_GENES = 12", [](auto&) { return Settings::PENALTY_MAX_GENES; }, 12},
        KeyCase{"MUT_DENSITY = 1000", [](auto&) { return Settings::MUTATION_DENSITY; }, 1000},
        KeyCase{"MUTATION_DENSITY = 2e3", [](auto&) { return Settings::MUTATION_DENSITY; }, 2000},
        KeyCase{"BETA_MEAN_NS = 0.1", [](auto&) { return Settings::BETA_MEAN_NS; }, 0.1f},
        KeyCase{"BETA_DISP_NS = 0.15", [](auto&) { return Settings::BETA_DISP_NS; }, 0.15f},
        KeyCase{"BETA_MEAN_SS = 0.6", [](auto&) { return Settings::BETA_MEAN_SS; }, 0.6f},
        KeyCase{"BETA_DISP_SS = 0.25", [](auto&) { return Settings::BETA_DISP_SS; }, 0.25},
        KeyCase{"BETA_MEAN_SP = 0.7", [](auto&) { return Settings::BETA_MEAN_SP; }, 0.7f},
        KeyCase{"BETA_DISP_SP = 0.3", [](auto&) { return Settings::BETA_DISP_SP; }, 0.3f},
        KeyCase{"KOLCH_SHINDYAL_C1 = 11", [](auto&) { return Settings::KOLCH_SHINDYAL_C1; }, 11},
        KeyCase{"KOLCH_SHINDYAL_C2 = 12", [](auto&) { return Settings::KOLCH_SHINDYAL_C2; }, 12},
        KeyCase{"KOLCH_SHINDYAL_C3 = 13", [](auto&) { return Settings::KOLCH_SHINDYAL_C3; }, 13},
        KeyCase{"KOLCH_SHINDYAL_C4 = 14", [](auto&) { return Settings::KOLCH_SHINDYAL_C4; }, 14},
        KeyCase{"KOLCH_SHINDYAL_C5 = 15", [](auto&) { return Settings::KOLCH_SHINDYAL_C5; }, 15},
        KeyCase{"KOLCH_SHINDYAL_X0 = 0.123456789",
                [](auto&) { return Settings::KOLCH_SHINDYAL_X0; }, 0.123456789},
        KeyCase{"KOLCH_SHINDYAL_SIGMA_X = 2",
                [](auto&) { return Settings::KOLCH_SHINDYAL_SIGMA_X; }, 2},
        KeyCase{"SIS_ACT = 3", [](auto&) { return SemiInhibitoryIncreaser::numOfActivators; }, 3},
        KeyCase{"SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM = 2",
                [](auto&) { return SemiInhibitoryIncreaser::numOfActivators; }, 2},
        KeyCase{"SIS_INH = 4", [](auto&) { return SemiInhibitoryIncreaser::numOfInhibitors; }, 4},
        KeyCase{"SEMI_INHIBITORY_STRATEGY_INHIBITORS_NUM = 5",
                [](auto&) { return SemiInhibitoryIncreaser::numOfInhibitors; }, 5},
        KeyCase{"MUT_PROBABILITY = 0.3", [](auto& p) { return p.mutProbability; }, 0.3f},
        KeyCase{"HOR_PROBABILITY = 0.1", [](auto& p) { return p.hgtProbability; }, 0.1f},
        KeyCase{"HGT_PROBABILITY = 0.2", [](auto& p) { return p.hgtProbability; }, 0.2f},
        KeyCase{"HOR_NS_PROBABILITY = 0.1", [](auto& p) { return p.hgtNsProbability; }, 0.1f},
        KeyCase{"HGT_NS_PROBABILITY = 0.2", [](auto& p) { return p.hgtNsProbability; }, 0.2f},
        KeyCase{"HGT_NS_PROB = 0.3", [](auto& p) { return p.hgtNsProbability; }, 0.3f},
        KeyCase{"HOR_SS_PROBABILITY = 0.1", [](auto& p) { return p.hgtSsProbability; }, 0.1f},
        KeyCase{"HGT_SS_PROBABILITY = 0.2", [](auto& p) { return p.hgtSsProbability; }, 0.2f},
        KeyCase{"HGT_SS_PROB = 0.3", [](auto& p) { return p.hgtSsProbability; }, 0.3f},
        KeyCase{"HOR_SP_PROBABILITY = 0.1", [](auto& p) { return p.hgtSpProbability; }, 0.1f},
        KeyCase{"HGT_SP_PROBABILITY = 0.2", [](auto& p) { return p.hgtSpProbability; }, 0.2f},
        KeyCase{"HGT_SP_PROB = 0.3", [](auto& p) { return p.hgtSpProbability; }, 0.3f},
        KeyCase{"GENE_LOSS_PROBABILITY = 0.4", [](auto& p) { return p.geneLossProbability; },
                0.4f},
        KeyCase{"GENE_LOSS_NS_PROBABILITY = 0.5",
                [](auto& p) { return p.geneLossNsProbability; }, 0.5},
        KeyCase{"GL_NS_PROB = 0.6", [](auto& p) { return p.geneLossNsProbability; }, 0.6f},
        KeyCase{"GENE_LOSS_SS_PROBABILITY = 0.5",
                [](auto& p) { return p.geneLossSsProbability; }, 0.5},
        KeyCase{"GL_SS_PROB = 0.6", [](auto& p) { return p.geneLossSsProbability; }, 0.6f},
        KeyCase{"GENE_LOSS_SP_PROBABILITY = 0.5",
                [](auto& p) { return p.geneLossSpProbability; }, 0.5},
        KeyCase{"GL_SP_PROB = 0.6", [](auto& p) { return p.geneLossSpProbability; }, 0.6f},
        KeyCase{"flow = 0.125", [](auto& p) { return p.flow; }, 0.125},
        KeyCase{"NONSPECIFIC = 3", [](auto& p) { return p.nsNumber; }, 3},
        KeyCase{"NONSPEC = 4", [](auto& p) { return p.nsNumber; }, 4},
        KeyCase{"nonspecific substrates = 5", [](auto& p) { return p.nsNumber; }, 5},
        KeyCase{"SPECIFIC = 3", [](auto& p) { return p.ssNumber; }, 3},
        KeyCase{"SPEC = 4", [](auto& p) { return p.ssNumber; }, 4},
        KeyCase{"Specific Substrates = 5", [](auto& p) { return p.ssNumber; }, 5},
        KeyCase{"VOLUME = 2.5", [](auto& p) { return p.volume; }, 2.5},
        KeyCase{"ENV_VOLUME = 3.5", [](auto& p) { return p.volume; }, 3.5},
        KeyCase{"ENVIRONMENT_VOLUME = 4.5", [](auto& p) { return p.volume; }, 4.5}));

// An unreadable value (nothing converts, or the number does not fit its type) keeps the old
// value and names the line and the key.
struct UnreadableCase {
  // The part of the expected warning after "cannot read a value for": the key and the value text
  // in quotes.
  const char* line;
  const char* message;
};

class UnreadableValue : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableValue, KeepsTheOldValueAndSaysSo) {
  ProbeProcessor processor;
  std::string log = run(processor, declaration({"PENALTY_K = 0.5", "PENALTY_MAX_GENES = 20",
                                                "MUT_DENSITY = 300", "FLOW = 0.5",
                                                GetParam().line}));
  EXPECT_EQ(Settings::PENALTY_K, 0.5f);
  EXPECT_EQ(Settings::PENALTY_MAX_GENES, 20);
  EXPECT_EQ(Settings::MUTATION_DENSITY, 300);
  EXPECT_EQ(processor.flow, 0.5f);
  EXPECT_EQ(log, std::string("Warning! Script line 6: cannot read a value for ") +
                     GetParam().message + " (ignored)\n");
}

// Both PENALTY_MAX_GENES texts lie outside the 32-bit int range, 1e999 overflows even a double,
// and 1e39 is above the largest float, about 3.4e38. The key is echoed in upper case even when
// written as penalty_max_genes. The value text is trimmed, so "FLOW =" quotes an empty string.
INSTANTIATE_TEST_SUITE_P(
    Values, UnreadableValue,
    ::testing::Values(UnreadableCase{"PENALTY_K = abc", "PENALTY_K from \"abc\""},
                      UnreadableCase{"penalty_max_genes = 99999999999",
                                     "PENALTY_MAX_GENES from \"99999999999\""},
                      UnreadableCase{"PENALTY_MAX_GENES = -3000000000",
                                     "PENALTY_MAX_GENES from \"-3000000000\""},
                      UnreadableCase{"MUT_DENSITY = 1e999", "MUT_DENSITY from \"1e999\""},
                      UnreadableCase{"FLOW = 1e39", "FLOW from \"1e39\""},
                      UnreadableCase{"FLOW = nan", "FLOW from \"nan\""},
                      UnreadableCase{"FLOW =", "FLOW from \"\""},
                      UnreadableCase{"FLOW = .", "FLOW from \".\""}));

// Each model constant at and just beyond the ends of the range in which the model's formulas
// stay finite and meaningful; an empty warning means the value is taken.
struct RangeCase {
  const char* line;
  const char* warning;
};

// Prints only the script line, so a failing case is named by it.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.line; }

class ModelConstantRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ModelConstantRange, TakesValuesInsideAndRefusesValuesOutsideNamingTheRange) {
  ProbeProcessor processor;
  const std::string warning = GetParam().warning;
  EXPECT_EQ(run(processor, declaration({GetParam().line})),
            warning.empty() ? "" : "Warning! Script line 2: " + warning + " (ignored)\n");
}

// Strictly above 0: MIN_POP_SIZE, MUT_DENSITY, PENALTY_N, PENALTY_MAX_GENES, C3 and SIGMA_X. Open
// (0, 1): PENALTY_K. Closed [0, 1]: PENALTY_MAX_LEVEL and the phage rates. At least 0: the SIS
// counts, C2, C4, C5 and BETA_DISP_SS. C1 at -1e300 and X0 at -7 are accepted. The warning repeats
// the key as written, alias included, and prints the number in short form such as 1e308.
INSTANTIATE_TEST_SUITE_P(
    Bounds, ModelConstantRange,
    ::testing::Values(
        RangeCase{"MIN_POP_SIZE = 1e-300", ""},
        RangeCase{"MIN_POP_SIZE = 0", "MIN_POP_SIZE must be greater than 0, not 0"},
        RangeCase{"MIN_P_SIZE = -1", "MIN_P_SIZE must be greater than 0, not -1"},
        RangeCase{"MUT_DENSITY = 1e300", ""},
        RangeCase{"MUT_DENSITY = 0", "MUT_DENSITY must be greater than 0, not 0"},
        RangeCase{"MUTATION_DENSITY = -5", "MUTATION_DENSITY must be greater than 0, not -5"},
        RangeCase{"PENALTY_N = 1e-3", ""},
        RangeCase{"PENALTY_N = 0", "PENALTY_N must be greater than 0, not 0"},
        RangeCase{"PENALTY_K = 0.999", ""},
        RangeCase{"PENALTY_K = 1", "PENALTY_K must lie above 0 and below 1, not 1"},
        RangeCase{"PENALTY_K = 0", "PENALTY_K must lie above 0 and below 1, not 0"},
        RangeCase{"PENALTY_MAX_LEVEL = 0", ""}, RangeCase{"PENALTY_MAX_LEVEL = 1", ""},
        RangeCase{"PENALTY_MAX_LEVEL = 1.01",
                  "PENALTY_MAX_LEVEL must lie between 0 and 1, not 1.01"},
        RangeCase{"PENALTY_MAX_LEVEL = -0.1",
                  "PENALTY_MAX_LEVEL must lie between 0 and 1, not -0.1"},
        RangeCase{"PENALTY_MAX_GENES = 1", ""},
        RangeCase{"PENALTY_MAX_GENES = 0", "PENALTY_MAX_GENES must be greater than 0, not 0"},
        RangeCase{"SIS_ACT = 0", ""},
        RangeCase{"SIS_ACT = -1", "SIS_ACT must be at least 0, not -1"},
        RangeCase{"SEMI_INHIBITORY_STRATEGY_INHIBITORS_NUM = -1",
                  "SEMI_INHIBITORY_STRATEGY_INHIBITORS_NUM must be at least 0, not -1"},
        RangeCase{"KOLCH_SHINDYAL_C1 = -1e300", ""},
        RangeCase{"KOLCH_SHINDYAL_C2 = 0", ""},
        RangeCase{"KOLCH_SHINDYAL_C2 = -1", "KOLCH_SHINDYAL_C2 must be at least 0, not -1"},
        RangeCase{"KOLCH_SHINDYAL_C3 = 1e-300", ""},
        RangeCase{"KOLCH_SHINDYAL_C3 = 0", "KOLCH_SHINDYAL_C3 must be greater than 0, not 0"},
        RangeCase{"KOLCH_SHINDYAL_C4 = -0.5", "KOLCH_SHINDYAL_C4 must be at least 0, not -0.5"},
        RangeCase{"KOLCH_SHINDYAL_C5 = -2", "KOLCH_SHINDYAL_C5 must be at least 0, not -2"},
        RangeCase{"KOLCH_SHINDYAL_X0 = -7", ""},
        RangeCase{"KOLCH_SHINDYAL_SIGMA_X = 0",
                  "KOLCH_SHINDYAL_SIGMA_X must be greater than 0, not 0"},
        RangeCase{"K_N_PHAGE = 0", ""}, RangeCase{"INFECTION_RATE = 1", ""},
        RangeCase{"K_N_PHAGE = 1.5", "K_N_PHAGE must lie between 0 and 1, not 1.5"},
        RangeCase{"K_N_P = 1e308", "K_N_P must lie between 0 and 1, not 1e308"},
        RangeCase{"PHAGE_LOSS_RATE = -1e-16",
                  "PHAGE_LOSS_RATE must lie between 0 and 1, not -1e-16"},
        RangeCase{"BETA_DISP_SS = -0.1", "BETA_DISP_SS must be at least 0, not -0.1"}));

// Each key is set twice, first valid and then out of range; the second line of each pair must
// change nothing.
TEST(ScriptParser, AConstantOutsideItsRangeKeepsItsPreviousValue) {
  ProbeProcessor processor;
  run(processor, declaration({"K_N_P = 0.5", "K_N_P = 2", "PENALTY_K = 0.5", "PENALTY_K = 1",
                              "MIN_POP_SIZE = 20", "MIN_POP_SIZE = 0"}));
  EXPECT_EQ(Settings::K_N_P, 0.5);
  EXPECT_EQ(Settings::PENALTY_K, 0.5f);
  EXPECT_EQ(Settings::POPULATION_MIN_SIZE, 20);
}

TEST(ScriptParser, KnownKeyWithoutValueIsSkippedWithAWarning) {
  ProbeProcessor processor;
  std::string log = run(processor, concat(declaration({"FLOW = 0.5", "FLOW", "MUT_PROBABILITY"}),
                                          {"END DECLARE", "ITERATE", "S_ITERATE = 2"}));
  EXPECT_EQ(processor.flow, 0.5f);
  EXPECT_EQ(processor.calls, Lines({"initialization", "S_ITERATE 2"}));
  EXPECT_EQ(log,
            "Warning! Script line 3: FLOW has no value (no '=' on the line; line ignored)\n"
            "Warning! Script line 4: MUT_PROBABILITY has no value (no '=' on the line; line "
            "ignored)\n"
            "Warning! Script line 6: ITERATE has no value (no '=' on the line; line ignored)\n");
}

TEST(ScriptParser, CommentsAndBlankKeysAreSkippedSilentlyUnknownKeysWithOneWarning) {
  ProbeProcessor processor;
  std::string log = run(processor, declaration({"  // comment = 3", "//FLOW = 3", "/FLOW = 4",
                                                "     ", "= 5", "==FLOW", "NO_SUCH_KEY = 1",
                                                "END POP", "ab", "NO_SUCH_KEY = 2"}));
  EXPECT_EQ(log, "Warning! Script line 8: unknown key NO_SUCH_KEY (line ignored)\n");
  EXPECT_EQ(processor.flow, 0.0f);
}

// The first processor is gone before the second is made, yet its MUT_DENSITY remains, because
// Settings members are static. The second processor's probabilities read 0 after its second run,
// which declares only PENALTY_N. So a new declaration drops the probabilities the previous one
// set.
TEST(ScriptParser, ProcessWideValuesOutliveTheRunButProbabilitiesDoNot) {
  {
    ProbeProcessor first;
    run(first, declaration({"MUT_DENSITY = 1000", "MUT_PROBABILITY = 0.5"}));
  }
  ProbeProcessor second;
  run(second, declaration({"MUT_PROBABILITY = 0.5", "GL_SP_PROB = 0.5"}));
  run(second, declaration({"PENALTY_N = 2"}));
  EXPECT_EQ(Settings::MUTATION_DENSITY, 1000);
  EXPECT_EQ(second.mutProbability, 0.0f);
  EXPECT_EQ(second.geneLossSpProbability, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Regions

struct RegionCase {
  // The script, the calls the processor must record in order, and the exact expected log.
  Lines lines;
  Lines calls;
  const char* log;
};

class Regions : public ::testing::TestWithParam<RegionCase> {};

TEST_P(Regions, FindTheDeclarationAndCommandSections) {
  ProbeProcessor processor;
  EXPECT_EQ(run(processor, GetParam().lines), GetParam().log);
  EXPECT_EQ(processor.calls, GetParam().calls);
}

const char* const kNoDeclare = "Script error: no DECLARE line in the script\n";

// Lines before DECLARE are ignored. DECLARE and END DECLARE match regardless of case and of
// trailing spaces, tabs or a carriage return. A leading space or extra letters, as in DECLARED,
// stop DECLARE from being found, and an empty script has no DECLARE either.
INSTANTIATE_TEST_SUITE_P(
    Lines, Regions,
    ::testing::Values(
        RegionCase{{"ITERATE = 9", "Declare", "End Declare", "ITERATE = 2"},
                   {"initialization", "ITERATE 2"}, ""},
        RegionCase{{"DECLARE  ", "END DECLARE \t", "ITERATE = 1"},
                   {"initialization", "ITERATE 1"}, ""},
        RegionCase{{"DECLARE\r", "END DECLARE\r", "ITERATE = 3\r"},
                   {"initialization", "ITERATE 3"}, ""},
        RegionCase{{" DECLARE", "END DECLARE", "ITERATE = 1"}, {}, kNoDeclare},
        RegionCase{{"DECLARED", "ITERATE = 1"}, {}, kNoDeclare},
        RegionCase{{}, {}, kNoDeclare},
        // Without END DECLARE every line is a declaration: no initialisation, no commands.
        RegionCase{{"DECLARE", "ITERATE = 1", "END_DECLARE", "ITERATE = 2"},
                   {},
                   "Warning! Script line 2: ITERATE is a command; commands run only after END "
                   "DECLARE (line ignored)\n"
                   "Warning! Script line 3: unknown key END_DECLARE (line ignored)\n"
                   "Warning! Script line 4: ITERATE is a command; commands run only after END "
                   "DECLARE (line ignored)\n"},
        // A command line inside the declaration section is not a command.
        RegionCase{{"DECLARE", "ITERATE = 4", "END DECLARE"},
                   {"initialization"},
                   "Warning! Script line 2: ITERATE is a command; commands run only after END "
                   "DECLARE (line ignored)\n"}));

TEST(ScriptFile, CrLfLinesAreReadWithoutTheirCarriageReturnsAndShortLinesAreDropped) {
  TempWorkDir dir;
  // Written in binary mode so the carriage returns reach the file. Of its eleven lines, the blank
  // one and "ab" are dropped on reading, leaving nine. SUBSTRATES_NS = 3 becomes the single
  // concentration because NONSPECIFIC is 1.
  std::ofstream("script.txt", std::ios::binary)
      << "DECLARE\r\n\r\nab\r\nNONSPECIFIC = 1\r\nSPECIFIC = 0\r\nSUBSTRATES_NS = 3\r\n"
         "SUBSTRATES_SS =\r\nVOLUME = 2\r\nPOP = 2\r\nEND DECLARE\r\nITERATE = 5\r\n";
  ProbeProcessor processor;
  processor.processFileScript("script.txt");
  // The two dropped lines shift the index of the POP line from 8 to 6.
  EXPECT_EQ(dir.read("log.txt").rfind("Wrong number of a population at line: 6\n", 0), 0u);
  EXPECT_EQ(processor.scriptLines.size(), 9u);
  EXPECT_EQ(processor.substrates.nsConcentrations, std::vector<float>({3}));
  EXPECT_EQ(processor.scriptLines[1], "NONSPECIFIC = 1");
  EXPECT_EQ(processor.calls, Lines({"initialization", "ITERATE 5"}));
}

TEST(ScriptFile, AMissingFileIsAnEmptyScriptWithAMessage) {
  ProbeProcessor processor;
  CerrCapture capture;
  // The failed open is reported first; the script, now empty, then fails the DECLARE search like
  // any script without one.
  processor.processFileScript("/nonexistent/script.txt");
  EXPECT_EQ(capture.text(),
            "Script error: cannot open the script file \"/nonexistent/script.txt\"\n" +
                std::string(kNoDeclare));
  EXPECT_TRUE(processor.scriptLines.empty());
}

TEST(ScriptLines, AreKeptWhenHandedOverAsAListAndShortOnesAreIgnored) {
  ProbeProcessor processor;
  // Unlike a file, a list handed over keeps its short lines. So "pop = 2" stays at index 7
  // (DECLARE at 0, five substrate lines, then "ab"), and "ab" is only skipped when parsed.
  std::string log = run(processor, concat(declaration(kSubstrates), {"ab", "pop = 2"}));
  EXPECT_EQ(log, "Wrong number of a population at line: 7\n");
}

// ---------------------------------------------------------------------------------------------
// Substrate set

TEST(SubstrateSet, IsBuiltWhenTheLastTraitArrivesAndRebuiltByLaterConcentrationsOrVolume) {
  ProbeProcessor processor;
  processor.scriptLines = {"NONSPECIFIC = 2",     "SUBSTRATES_NS = 1, 2", "SPECIFIC = 1",
                           "SUBSTRATES_SS = 0.5", "VOLUME = 10",          "SUBSTRATES_NS = 3,4",
                           "NONSPECIFIC = 3",     "VOLUME = 5"};
  CerrCapture capture;
  // parseScriptLine takes a zero-based index into scriptLines, so each call here handles one line
  // with no DECLARE around it.
  for (unsigned int i = 0; i < 4; ++i) processor.parseScriptLine(i);
  EXPECT_EQ(processor.sSetTraits, 27u);
  EXPECT_FALSE(processor.isSSetReady());
  EXPECT_EQ(processor.substrates.nsNumber, 0);

  processor.parseScriptLine(4);
  EXPECT_TRUE(processor.isSSetReady());
  EXPECT_EQ(processor.substrates.nsConcentrations, std::vector<float>({1, 2}));
  EXPECT_EQ(processor.substrates.ssConcentrations, std::vector<float>({0.5}));
  EXPECT_EQ(processor.substrates.volume, 10.0f);

  // With the set ready, a new concentration list replaces the built one at once.
  processor.parseScriptLine(5);
  EXPECT_EQ(processor.substrates.nsConcentrations, std::vector<float>({3, 4}));

  // A new count zero-fills its lists but does not rebuild; the next VOLUME does.
  processor.parseScriptLine(6);
  EXPECT_EQ(processor.nsInitialConcentrations, std::vector<float>({0, 0, 0}));
  EXPECT_EQ(processor.nsInflowConcentrations, std::vector<float>({0, 0, 0}));
  EXPECT_EQ(processor.substrates.nsNumber, 2);
  // The rebuild takes the zero-filled lists and names the three substrates in order.
  processor.parseScriptLine(7);
  EXPECT_EQ(processor.substrates.nsConcentrations, std::vector<float>({0, 0, 0}));
  EXPECT_EQ(processor.substrates.nsNames, std::vector<std::string>({"N0", "N1", "N2"}));
  EXPECT_EQ(processor.substrates.volume, 5.0f);
  // No warnings here, since every line is valid and parseScriptLine was called directly.
  EXPECT_EQ(capture.text(), "");
}

TEST(SubstrateSet, CommaListsFillTheirElementsInOrder) {
  ProbeProcessor processor;
  std::string log = run(processor, declaration({"NONSPECIFIC = 3", "SUBSTRATES_NS = 1,,2",
                                                "COMSUB = 4, 5, 6, 7", "INFLOW_NS = 8"}));
  EXPECT_EQ(processor.nsInitialConcentrations, std::vector<float>({1, 2, 0}));
  EXPECT_EQ(processor.nsInflowConcentrations, std::vector<float>({8, 5, 6}));
  EXPECT_EQ(log,
            "Warning! Script line 4: COMSUB lists 4 values for 3 substrates (the surplus values "
            "are ignored)\n");
}

TEST(SubstrateSet, UnreadableListElementsKeepTheirValue) {
  ProbeProcessor processor;
  // Elements are counted from 1 in the warning, and the quoted text keeps the space after the
  // comma.
  std::string log = run(processor, declaration({"NONSPECIFIC = 2", "SUBSTRATES_NS = 1, x"}));
  EXPECT_EQ(processor.nsInitialConcentrations, std::vector<float>({1, 0}));
  EXPECT_EQ(log,
            "Warning! Script line 3: cannot read a value for SUBSTRATES_NS element 2 from \" x\" "
            "(ignored)\n");
}

struct RefusedCase {
  const char* line;
  const char* message;
};

class RefusedSubstrateLine : public ::testing::TestWithParam<RefusedCase> {};

// Refused lines set no trait, build nothing and leave every list as it was.
TEST_P(RefusedSubstrateLine, LeavesTheDeclarationUnchanged) {
  ProbeProcessor processor;
  std::string log = run(processor, declaration({"VOLUME = 3", GetParam().line}));
  EXPECT_EQ(log, GetParam().message);
  // VOLUME = 3 alone sets trait bit 4; any change to the counts, volume or lists by the refused
  // line would show in these checks.
  EXPECT_EQ(processor.sSetTraits, 4u);
  EXPECT_EQ(processor.volume, 3.0f);
  EXPECT_EQ(processor.nsNumber, 0);
  EXPECT_EQ(processor.ssNumber, 0);
  EXPECT_TRUE(processor.nsInitialConcentrations.empty());
  EXPECT_TRUE(processor.nsInflowConcentrations.empty());
  EXPECT_TRUE(processor.ssInitialConcentrations.empty());
}

// Volume must be at least 1e-10, counts lie in 0 to 1000000 inclusive, and a concentration list or
// COMSUB needs its count declared first.
INSTANTIATE_TEST_SUITE_P(
    Lines, RefusedSubstrateLine,
    ::testing::Values(
        RefusedCase{"VOLUME = 0", "Warning! Script line 3: VOLUME must be at least 1e-10, not 0 "
                                  "(line ignored)\n"},
        RefusedCase{"ENV_VOLUME = 1e-11", "Warning! Script line 3: ENV_VOLUME must be at least "
                                          "1e-10, not 1e-11 (line ignored)\n"},
        RefusedCase{"VOLUME = -2", "Warning! Script line 3: VOLUME must be at least 1e-10, not -2 "
                                   "(line ignored)\n"},
        RefusedCase{"NONSPECIFIC = -2", "Warning! Script line 3: NONSPECIFIC must be between 0 "
                                        "and 1000000, not -2 (line ignored)\n"},
        RefusedCase{"SPECIFIC = 1000001", "Warning! Script line 3: SPECIFIC must be between 0 and "
                                          "1000000, not 1000001 (line ignored)\n"},
        RefusedCase{"SUBSTRATES_SS = 1,2", "Warning! Script line 3: SUBSTRATES_SS comes before "
                                           "the SPECIFIC count (line ignored)\n"},
        RefusedCase{"SUBSTRATES_NS = 1", "Warning! Script line 3: SUBSTRATES_NS comes before the "
                                         "NONSPECIFIC count (line ignored)\n"},
        RefusedCase{"COMSUB = 5", "Warning! Script line 3: COMSUB comes before the NONSPECIFIC "
                                  "count (line ignored)\n"}));

// An unreadable count or volume keeps the old value, which then counts as declared.
TEST(SubstrateSet, UnreadableCountsAndVolumesKeepTheirValueAndCount) {
  ProbeProcessor processor;
  // "two" leaves NONSPECIFIC at 2 yet still counts, and it zero-fills the two-element list, wiping
  // the 1, 2 set before it. "many" leaves the SPECIFIC count at 0 but sets its bit. The total is 1
  // + 2 + 4 + 8 = 15, without the SUBSTRATES_SS bit 16.
  std::string log = run(processor, declaration({"NONSPECIFIC = 2", "SUBSTRATES_NS = 1, 2",
                                                "NONSPECIFIC = two", "SPEC = many",
                                                "VOLUME = 4", "VOLUME = big"}));
  EXPECT_EQ(processor.nsNumber, 2);
  EXPECT_EQ(processor.nsInitialConcentrations, std::vector<float>({0, 0}));
  EXPECT_EQ(processor.ssNumber, 0);
  EXPECT_EQ(processor.volume, 4.0f);
  EXPECT_EQ(processor.sSetTraits, 15u);
  EXPECT_EQ(log,
            "Warning! Script line 4: cannot read a value for NONSPECIFIC from \"two\" (ignored)\n"
            "Warning! Script line 5: cannot read a value for SPEC from \"many\" (ignored)\n"
            "Warning! Script line 7: cannot read a value for VOLUME from \"big\" (ignored)\n");
}

TEST(SubstrateSet, DeclarationStartsWithNoTraitsAndInitialisationPreparesThePatterns) {
  ProbeProcessor processor;
  run(processor, concat(declaration(kSubstrates), {"END DECLARE"}));
  // 31 means all five traits after a full declaration; the next declaration starts from none, so
  // NONSPECIFIC alone gives 1.
  EXPECT_EQ(processor.sSetTraits, 31u);
  run(processor, declaration({"NONSPECIFIC = 2"}));
  EXPECT_EQ(processor.sSetTraits, 1u);

  run(processor, concat(declaration(kSubstrates), {"END DECLARE"}));
  // After initialisation, each of the two nonspecific substrates has a pattern start of kNoPattern
  // (the largest unsigned int), a period of 0, and an entry in each pattern list.
  EXPECT_EQ(processor.nsPatternStart,
            std::vector<unsigned int>(2, ProbeProcessor::kNoPattern));
  EXPECT_EQ(processor.nsPatternStart[0], 4294967295u);
  EXPECT_EQ(processor.nsPatternPeriod, std::vector<int>({0, 0}));
  EXPECT_EQ(processor.nsPatternConcentrations.size(), 2u);
  EXPECT_EQ(processor.nsPatternDurations.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Population and phage declarations

struct PopulationCase {
  Lines lines;
  const char* log;
};

class PopulationDeclaration : public ::testing::TestWithParam<PopulationCase> {};

TEST_P(PopulationDeclaration, ChecksTheSubstrateSetAndTheNumber) {
  ProbeProcessor processor;
  EXPECT_EQ(run(processor, GetParam().lines), GetParam().log);
}

// Population messages give zero-based indexes: "pop = 2" after DECLARE and five substrate lines is
// index 6, and "PH = 0" right after DECLARE is index 1. Number 2, "one", phage number 0 and an
// overflowing phage number all get the wrong-number message. POP = 7 with no substrate set gets
// the substrate message instead, so that check comes first.
INSTANTIATE_TEST_SUITE_P(
    Lines, PopulationDeclaration,
    ::testing::Values(
        PopulationCase{concat(declaration(kSubstrates), {"pop = 2"}),
                       "Wrong number of a population at line: 6\n"},
        PopulationCase{concat(declaration(kSubstrates), {"P = one"}),
                       "Wrong number of a population at line: 6\n"},
        PopulationCase{concat(declaration(kSubstrates),
                              {"POPULATION = 1", "SIZE = 1e6", "GENE_N = 1; allele_values: 1; "
                               "allele_concentrations: 1", "END POP"}),
                       ""},
        PopulationCase{declaration({"VOLUME = 1", "POPULATION = 1", "SIZE = 1e6", "END POP"}),
                       "Can't initialize population while Substrates Set is undefined.\n"},
        PopulationCase{declaration({"POP = 7"}),
                       "Can't initialize population while Substrates Set is undefined.\n"},
        // Phages need no substrate set.
        PopulationCase{declaration({"PHAGE = 1", "SIZE = 100",
                                    "GENE_V = 1; allele_values: 1; allele_concentrations: 1",
                                    "END PHAGE"}),
                       ""},
        PopulationCase{declaration({"PH = 0"}),
                       "Wrong number of a population (phage) at line: 1\n"},
        PopulationCase{declaration({"PHAGE_POPULATION = 99999999999"}),
                       "Wrong number of a population (phage) at line: 1\n"}));

TEST(PopulationBlock, IsReadToItsEndLine) {
  ProbeProcessor processor;
  processor.scriptLines = {"POP = 1", "SIZE = 1", "END PHAGE", "end pop ", "FLOW = 1",
                           "PHAGE = 1", "SIZE = 1", "End Phage", "FLOW = 2"};
  // Each reader is given the index after its opening line and leaves it one past the matching end
  // line, which matches regardless of case and trailing space. The pop block passes over END PHAGE
  // and ends after "end pop " at 3, giving 4. The phage block ends after "End Phage" at 7, giving
  // 8. With no end line, the index stops at the list's size, 7.
  unsigned int index = 1;
  processor.parseScriptPopLines(index);
  EXPECT_EQ(index, 4u);
  index = 6;
  processor.parseScriptPhageLines(index);
  EXPECT_EQ(index, 8u);
  index = 5;
  processor.scriptLines.resize(7);
  processor.parseScriptPhageLines(index);
  EXPECT_EQ(index, 7u);
}

// ---------------------------------------------------------------------------------------------
// Commands

TEST(Commands, IterationCountsReachTheIterationsUnchanged) {
  ProbeProcessor processor;
  // Counting DECLARE as 1: 0 is run, a negative count warns with "nothing iterated", and
  // "stochastic" reaches S_ITERATE. Command values are not trimmed, so the quoted texts keep the
  // spaces after '=': 99999999999 is unreadable, and "S_ITERATE = " quotes a single space.
  std::string log = run(processor, {"DECLARE", "END DECLARE", "ITERATE = 5", "iterate=0",
                                    "ITERATE = -5", "ITERATE =  7 iterations", "S_ITERATE = 3",
                                    "stochastic = 2", "ITERATE = abc", "ITERATE = 99999999999",
                                    "S_ITERATE = ", "S_ITERATE = -5"});
  EXPECT_EQ(processor.calls, Lines({"initialization", "ITERATE 5", "ITERATE 0", "S_ITERATE 3",
                                    "S_ITERATE 2"}));
  EXPECT_EQ(log,
            "Warning! Script line 5: ITERATE must be at least 0, not -5 (nothing iterated)\n"
            "Warning! Script line 6: cannot read a value for ITERATE from \"  7 iterations\" "
            "(ignored)\n"
            "Warning! Script line 9: cannot read a value for ITERATE from \" abc\" (ignored)\n"
            "Warning! Script line 10: cannot read a value for ITERATE from \" 99999999999\" "
            "(ignored)\n"
            "Warning! Script line 11: cannot read a value for S_ITERATE from \" \" (ignored)\n"
            "Warning! Script line 12: S_ITERATE must be at least 0, not -5 (nothing iterated)\n");
  EXPECT_EQ(processor.iteration, 0);
}

TEST(Commands, SetKolchShindXoptWritesTheParameterAndReportsIt) {
  ProbeProcessor processor;
  std::string log = run(processor, {"DECLARE", "END DECLARE", "SET_KOLCH_SHIND_XOPT = 42.5",
                                    "SET_KOLCH_SHIND_XOPT = abc", "SET_KOLCH_SHIND_XOPT = inf"});
  EXPECT_EQ(Settings::KOLCH_SHINDYAL_X0, 42.5);
  EXPECT_EQ(log,
            "SET_KOLCH_SHIND_XOPT = 42.5\nSET_KOLCH_SHIND_XOPT = 42.5\n"
            "Warning! Script line 5: SET_KOLCH_SHIND_XOPT: \"inf\" is not a finite number (command "
            "ignored)\n");
}

TEST(Commands, SetMpsAndUnknownCommandsHaveNoEffect) {
  ProbeProcessor processor;
  // SET_MPS is accepted with or without a value and records no call. Only the unknown NO_SUCH
  // warns, and "//x=1" passes silently as in the declaration section.
  std::string log =
      run(processor, {"DECLARE", "END DECLARE", "SET_MPS = 4", "SET_MPS", "NO_SUCH = 1", "//x=1"});
  EXPECT_EQ(log, "Warning! Script line 5: unknown command NO_SUCH (line ignored)\n");
  EXPECT_EQ(processor.calls, Lines({"initialization"}));
}

}  // namespace
