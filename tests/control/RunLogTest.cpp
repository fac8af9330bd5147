// Every problem line the library writes goes through RunLog: the run bound at the time counts it
// where it is reported, keeps its text in order, and writes it to the run's log.
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/MiraHistory.h"
#include "control/RunLog.h"
#include "environment/SubstratesSet.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"
#include "support/Genomes.h"
#include "support/ScriptRun.h"

namespace {

// While a Binding lives, warn and warnEach lines go both to the problem vector and to the stream,
// and note goes only to the stream. Once the scope closes, nothing is bound any more.
TEST(RunLog, KeepsProblemLinesOfTheBoundRunAndWritesEveryLine) {
  std::vector<std::string> problems;
  std::ostringstream stream;
  {
    // The binding lasts until the closing brace; every call inside it is counted against this
    // vector and written to this stream.
    RunLog::Binding run(problems, stream);
    RunLog::warn("Warning! one");
    // A note is written but not counted, so it shows in the stream and not among the problems.
    RunLog::note("Iter 1:\tan event");
    // The parts are joined as stream insertions would join them, so the int 2 reads "2".
    RunLog::warn("Bad ", 2, " things");
    // Each newline-ended piece becomes its own problem line, and the final newline adds no empty
    // entry.
    RunLog::warnEach("first\nsecond\n");
  }
  EXPECT_EQ(problems, std::vector<std::string>({"Warning! one", "Bad 2 things", "first", "second"}));
  EXPECT_EQ(stream.str(), "Warning! one\nIter 1:\tan event\nBad 2 things\nfirst\nsecond\n");
  // With no binding left, the line goes to standard error, captured here, and the earlier vector
  // stays at four.
  CerrCapture unbound;
  RunLog::warn("nobody counts this");
  EXPECT_EQ(unbound.text(), "nobody counts this\n");
  EXPECT_EQ(problems.size(), 4u);
}

// Lines share one stream per thread: what a part changes in its format ends with the line.
TEST(RunLog, JoinsEachLineInTheFormatOfANewStream) {
  // The manipulators act inside this call only: setprecision(2) with fixed turns 0.123456 into
  // 0.12, setw(8) with fill '*' pads it to ****0.12, and hex turns 26 into 1a.
  EXPECT_EQ(RunLog::joined("share ", std::setprecision(2), std::fixed, std::setw(8),
                           std::setfill('*'), std::hex, 0.123456, " gene ", 26),
            "share ****0.12 gene 1a");
  // A later call starts again from the default format, so the same values print as 0.123456 and
  // 26; a hex flag or width left over from the call above would fail this.
  EXPECT_EQ(RunLog::joined("share ", 0.123456, " gene ", 26), "share 0.123456 gene 26");
  // The default format switches to exponent notation for very small and very large values, giving
  // 2.5e-07 and 1e+30.
  EXPECT_EQ(RunLog::joined(2.5e-7, " ", 1e30), "2.5e-07 1e+30");
}

// The fixed texts of the model's refusals, each from the call that writes it.
struct ModelCase {
  // The text the single problem line must begin with.
  const char* start;
  // The call that should refuse and write that line.
  std::function<void()> call;
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.start; }

class ModelProblem : public ::testing::TestWithParam<ModelCase> {};

// Each call must produce exactly one problem line that starts with the expected text, and the
// stream must hold that line alone with its newline, so a refusal is neither lost nor reported
// twice.
TEST_P(ModelProblem, IsCountedWhereItIsReported) {
  std::vector<std::string> problems;
  std::ostringstream stream;
  {
    RunLog::Binding run(problems, stream);
    GetParam().call();
  }
  ASSERT_EQ(problems.size(), 1u) << stream.str();
  // rfind from position 0 can only match at the start, so a result of 0 means the line begins with
  // the expected text.
  EXPECT_EQ(problems[0].rfind(GetParam().start, 0), 0u) << problems[0];
  EXPECT_EQ(stream.str(), problems[0] + "\n");
}

// A fresh genome of two N genes is built in every case, so no case sees another's changes.
PopulationGenome twoGenes() { return genomeOf({gene(GENE_N, 0, 1.0f), gene(GENE_N, 1, 2.0f)}); }

INSTANTIATE_TEST_SUITE_P(
    Model, ModelProblem,
    ::testing::Values(
        ModelCase{"PopulationGenome::getAllelesNumber: No such gene", [] { twoGenes().getAllelesNumber(GENE_N, 7); }},
        ModelCase{"Can't delete gene",
                  [] {
                    // Only the first list names a gene, 5, which the two-gene genome does not
                    // hold.
                    std::vector<unsigned int> n{5}, none;
                    twoGenes().deleteGenes(n, none, none, none);
                  }},
        ModelCase{"Already has such gene", [] { twoGenes().addNewGene(GENE_N, 1, {1}, {1}); }},
        ModelCase{"Can't add gene", [] { twoGenes().addNewGene(GENE_N, 40, {1}, {1}); }},
        ModelCase{"PopulationGenome::getAllelesNumber: No such type of gene", [] { twoGenes().getAllelesNumber(GeneType(7), 0); }},
        ModelCase{"Can't append: genomes have different IDs",
                  [] { twoGenes().appendGenome(genomeOf({gene(GENE_N, 0, 1.0f)}), 10, 10); }},
        ModelCase{"PopulationGenome::getGenesNumbers",
                  [] { twoGenes().getGenesNumbers(GENE_N, 5, 1); }},
        ModelCase{"Warning! Wrong substrate number",
                  [] { SubstratesSet(1, 1.0f, 1, 1.0f, 1).addSpecSubstrateMolecules(3, 10); }},
        ModelCase{"Warning! Leaked volume part is OUT OF RANGE",
                  [] { SubstratesSet(1, 1.0f, 1, 1.0f, 1).leakSpecSubstrateByFlow(2.0f); }},
        ModelCase{"Error! No such substrate",
                  [] { SubstratesSet(1, 1.0f, 1, 1.0f, 1).addSpecSubstrateConcentration("X", 1); }},
        ModelCase{"Warning! 2 population sizes recorded for 3 populations",
                  [] {
                    // The size statistics print to standard output; they are captured here, so
                    // only the problem line is compared.
                    CoutCapture sizes;
                    MiraHistory history;
                    history.addPopulationsSizeStatistics({1, 2, 3});
                    // A record of two sizes after one of three is what the refusal reports.
                    history.addPopulationsSizeStatistics({1, 2});
                  }},
        ModelCase{"Bad increaser index!", [] { IncreasersCollection::getIncreaserID("NONE"); }},
        ModelCase{"Bad synthesis strategy index!",
                  [] { SynthesisStrategies::getSynthStrategyID("NONE"); }}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// A base of two populations that share N1 on a vessel with two N and one S substrate.
const Lines kTwoPopulations = {
    "DECLARE", "NONSPECIFIC = 2", "SPECIFIC = 1", "SUBSTRATES_NS = 10, 10", "SUBSTRATES_SS = 0",
    "VOLUME = 1", "FLOW = 0.1", "COMSUB = 10, 10", "RANDOM_SEED = 5",
    "POPULATION = 1", "SIZE = 1e6", "INCREASER = LIEBIG",
    "GENE_N = 1; allele_values: 1; allele_concentrations: 1",
    "GENE_N = 2; allele_values: 1; allele_concentrations: 1", "END POP",
    "POPULATION = 2", "SIZE = 1e6", "INCREASER = LIEBIG",
    "GENE_N = 1; allele_values: 2; allele_concentrations: 1", "END POP"};

// One script ending added to the two-population base, with the start of the problem line it must
// cause.
struct RunCase {
  const char* start;
  Lines lines;  // after the two populations
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.start; }

class RunProblem : public Run, public ::testing::WithParamInterface<RunCase> {};

// log.txt holds the problem lines and the notes of a run: the seed, events and traces.
bool isNote(const std::string& line) {
  // Lines with these prefixes are notes; every other line in log.txt must be a problem line.
  return line.rfind("Random seed: ", 0) == 0 || line.rfind("Iter ", 0) == 0 ||
         line.rfind("Deleting gene", 0) == 0;
}

// The base plus the case's lines is run, and an exception is allowed. One problem in the report
// must then start with the expected text, the warning count must equal the number of problems, and
// log.txt with its notes removed must hold exactly those problems in the same order.
TEST_P(RunProblem, IsCountedInTheReportAndWrittenToTheLog) {
  std::filesystem::create_directories(dir.pluginFolder("trophic"));
  // A file that is not a shared library sits in the trophic plugin folder. The check needs just
  // one matching line, so other problem lines this file causes do not disturb a case.
  std::ofstream(dir.pluginFolder("trophic") / "broken.so") << "not a library";
  Lines lines = kTwoPopulations;
  lines.insert(lines.end(), GetParam().lines.begin(), GetParam().lines.end());
  // Some cases end the run by throwing; the report is read in either case.
  try {
    run(lines);
  } catch (const std::exception&) {
    // The report and log.txt say why the run ended.
  }
  const RunReport& report = processor->getReport();
  std::string problemLines;
  bool found = false;
  for (const std::string& problem : report.problems) {
    problemLines += problem + "\n";
    found = found || problem.rfind(GetParam().start, 0) == 0;
  }
  EXPECT_TRUE(found) << problemLines;
  // Each problem counts as one warning, so the counter and the list length must agree.
  EXPECT_EQ(report.warnings, report.problems.size());
  std::istringstream log(this->log());
  std::string logged;
  for (std::string line; std::getline(log, line);) {
    if (!isNote(line)) logged += line + "\n";
  }
  // The log's problem lines must match the report's, one for one and in the same order.
  EXPECT_EQ(logged, problemLines);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunProblem,
    ::testing::Values(
        RunCase{"Can't load library: ", {"END DECLARE", "ITERATE = 1"}},
        RunCase{"No such gene",
                {"END DECLARE",
                 "MUTATION = POP: 1; GENE_TYPE: N; SUB_NUM: 7; FROM: 1; TO: 2; COUNT: 0.5"}},
        RunCase{"Can't delete gene",
                {"END DECLARE", "GENE_LOSS = POP: 1; GENE_TYPE: N; SUB_NUM: 2, 5; COUNT: 0.5"}},
        RunCase{"Already has such gene",
                {"END DECLARE", "HGT = ACCEPTOR: 1; DONOR: 2; GENE_TYPE: N; SUB_NUM: 1; P_SIZE: 10"}},
        RunCase{"Environment::setBuffer : non correct number of substrate",
                {"END DECLARE", "BUFFER_ON = S:4:1"}},
        RunCase{"Environment::deleteBuffer : non correct number of substrate",
                {"END DECLARE", "BUFFER_OFF = S:4"}},
        RunCase{"Wrong number of arguments in command BUFFER_ON", {"END DECLARE", "BUFFER_ON = S"}},
        RunCase{"Error in NS_PATTERN instruction", {"END DECLARE", "NS_PATTERN = 9; DURATIONS: 1"}},
        RunCase{"No population with such number", {"END DECLARE", "GENE_LOSS = POP: -1; COUNT: 0"}},
        RunCase{"Wrong number of a population at line: 20", {"POPULATION = 5", "END DECLARE"}},
        RunCase{"Wrong number of a population (phage) at line: 20", {"PHAGE = 5", "END DECLARE"}},
        RunCase{"Can't add a population, use another addNewPopulation method",
                {"POPULATION = 3", "INCREASER = LIEBIG",
                 "GENE_N = 1; allele_values: 3; allele_concentrations: 1", "END POP",
                 "END DECLARE"}},
        RunCase{"No such increaser: LIEBIGG",
                {"POPULATION = 3", "INCREASER = LIEBIGG",
                 "GENE_N = 2; allele_values: 3; allele_concentrations: 1", "END POP",
                 "END DECLARE", "ITERATE = 1"}},
        RunCase{"No increaser for population 3",
                {"POPULATION = 3", "SIZE = 1e6", "INCREASER = LIEBIGG",
                 "GENE_N = 2; allele_values: 3; allele_concentrations: 1", "END POP",
                 "END DECLARE", "ITERATE = 1"}},
        RunCase{"Wrong alleles distribution description",
                {"POPULATION = 3", "GENE_N = 2; allele_values: 3; oops", "END POP",
                 "END DECLARE"}},
        RunCase{"Error! The run stopped at script line 22",
                {"END DECLARE", "HGT = ACCEPTOR: 1; DONOR: 9; GENE_TYPE: N; SUB_NUM: 1; P_SIZE: 1"}},
        RunCase{"Warning! Script line 22: SET_NS", {"END DECLARE", "SET_NS = 1:x"}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
