// Input that used to be misread or ignored in silence: each case leaves one clear line in
// log.txt naming the script line, and the run does what the line's refusal implies.
#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "control/Settings.h"
#include "populations/PolymorphPopulation.h"
#include "support/ScriptRun.h"

namespace {

Lines vessel(const std::string& nonspecific = "1") {
  return {"DECLARE",          "NONSPECIFIC = " + nonspecific,
          "SPECIFIC = 1",     "SUBSTRATES_NS = 10",
          "SUBSTRATES_SS = 0", "VOLUME = 1",
          "FLOW = 0.1",       "COMSUB = 10",
          "RANDOM_SEED = 5"};
}

Lines block(int number, const std::string& gene, const std::string& extra = "K_DEATH = 1e-13") {
  return {"POPULATION = " + std::to_string(number), "SIZE = 1e6", "INCREASER = LIEBIG", extra,
          gene, "END POP"};
}

const char* const kGene = "GENE_N = 1; allele_values: 0.5, 2; allele_concentrations: 1, 1";

Lines join(std::initializer_list<Lines> parts) {
  Lines lines;
  for (const Lines& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

// One parameterised script and the outcome expected from it.
struct DiagnosticCase {
  const char* name;
  Lines lines;
  // Compared without its newline; the test appends one.
  std::string expected;  // one line of log.txt
  std::size_t populations;
  // Iterations expected when the run ends, which shows whether the commands after a refused line
  // still ran.
  long iterations;
};

void PrintTo(const DiagnosticCase& c, std::ostream* os) { *os << c.name; }

// Combines the Run fixture with a DiagnosticCase parameter.
class Diagnostic : public Run, public ::testing::WithParamInterface<DiagnosticCase> {};

TEST_P(Diagnostic, LeavesOneLineNamingTheScriptLine) {
  const DiagnosticCase& c = GetParam();
  // Settings holds static values shared by every test. They are set to a known state here so the
  // check at the end can prove that a refused value did not change them.
  Settings::PENALTY_K = 1;
  Settings::PENALTY_MAX_GENES = 1;
  run(c.lines);
  const std::string text = log();
  // Searching for the line including its newline keeps a longer message that starts with the same
  // text from matching.
  const std::size_t at = text.find(c.expected + "\n");
  ASSERT_NE(at, std::string::npos) << text;
  // A second search starting just past the first match ensures the message appears exactly once.
  // This covers FLOWRATE given twice and a zero flow across three iterations.
  EXPECT_EQ(text.find(c.expected + "\n", at + 1), std::string::npos) << "said twice:\n" << text;
  EXPECT_EQ(processor->getPopulationSet().size(), c.populations);
  EXPECT_EQ(processor->getIteration(), c.iterations);
  const RunReport& report = processor->getReport();
  EXPECT_GT(report.warnings, 0u);
  // The report keeps the text of every problem line it counted.
  EXPECT_EQ(report.problems.size(), report.warnings);
  EXPECT_TRUE(std::any_of(report.problems.begin(), report.problems.end(),
                          [&c](const std::string& line) {
                            // The size check comes first: a shorter line would make the start
                            // offset wrap around and std::string::compare would throw. The
                            // comparison matches by suffix, so any text ahead of the expected
                            // message is allowed.
                            return line.size() >= c.expected.size() &&
                                   line.compare(line.size() - c.expected.size(),
                                                c.expected.size(), c.expected) == 0;
                          }));
  EXPECT_EQ(Settings::PENALTY_K, 1);
  EXPECT_EQ(Settings::PENALTY_MAX_GENES, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, Diagnostic,
    ::testing::Values(
        DiagnosticCase{"GeneNumberTheGenomeCannotHold",
                       join({vessel("40"),
                             block(1, "GENE_N = 35; allele_values: 1; allele_concentrations: 1"),
                             {"END DECLARE", "ITERATE = 2"}}),
                       "Warning! Script line 14: GENE_N number 35 is outside 1 to 31 (numbers of "
                       "N, P, I and V genes run from 1 to 31) (gene skipped)",
                       0, 2},
        DiagnosticCase{"PenaltyDivisorZero",
                       join({vessel(), {"PENALTY_K = 0", "END DECLARE"}}),
                       "Warning! Script line 10: PENALTY_K must lie above 0 and below 1, not 0 "
                       "(ignored)",
                       0, 0},
        DiagnosticCase{"PenaltyGenesNegative",
                       join({vessel(), {"PENALTY_MAX_GENES = -2", "END DECLARE"}}),
                       "Warning! Script line 10: PENALTY_MAX_GENES must be greater than 0, not -2 "
                       "(ignored)",
                       0, 0},
        DiagnosticCase{"PenaltyNotFinite",
                       join({vessel(), {"PENALTY_K = nan", "END DECLARE"}}),
                       "Warning! Script line 10: cannot read a value for PENALTY_K from \"nan\" "
                       "(ignored)",
                       0, 0},
        DiagnosticCase{"NumberFollowedByText",
                       join({vessel(), block(1, kGene), {"END DECLARE", "ITERATE = 1e3"}}),
                       "Warning! Script line 17: cannot read a value for ITERATE from \" 1e3\" "
                       "(ignored)",
                       1, 0},
        DiagnosticCase{"SizeWithTrailingLetter",
                       join({vessel(), block(1, kGene, "SIZE = 1e6x"), {"END DECLARE"}}),
                       "Warning! Script line 13: cannot read a value for SIZE from \" 1e6x\" "
                       "(ignored)",
                       1, 0},
        DiagnosticCase{"DecimalComma", join({vessel(), {"FLOW = 0,1", "END DECLARE"}}),
                       "Warning! Script line 10: cannot read a value for FLOW from \"0,1\" "
                       "(ignored)",
                       0, 0},
        DiagnosticCase{"ValueHoldingEquals",
                       join({vessel(), {"FLOW = 0.2 = 0.5", "END DECLARE"}}),
                       "Warning! Script line 10: cannot read a value for FLOW from \"0.2 = 0.5\" "
                       "(ignored)",
                       0, 0},
        DiagnosticCase{"BlockValueHoldingEquals",
                       join({vessel(), block(1, kGene, "SIZE = 2e6 = 3e6"), {"END DECLARE"}}),
                       "Warning! Script line 13: cannot read a value for SIZE from \" 2e6 = 3e6\" "
                       "(ignored)",
                       1, 0},
        DiagnosticCase{"UnknownIncreaserBesideTheSameGenes",
                       join({vessel(), block(1, kGene, "INCREASER = LIEBIGG"),
                             block(2, "GENE_N = 1; allele_values: 3; allele_concentrations: 1"),
                             {"END DECLARE"}}),
                       "Warning! Script line 16: population P2 has the same gene set as "
                       "population P1 (populations are told apart by their genes, not their "
                       "alleles) and was not created",
                       1, 0},
        DiagnosticCase{"SameGenesBesideAnUnknownIncreaser",
                       join({vessel(), block(1, kGene),
                             block(2, "GENE_N = 1; allele_values: 3; allele_concentrations: 1",
                                   "INCREASER = LIEBIGG"),
                             {"END DECLARE"}}),
                       "Warning! Script line 16: population P2 has the same gene set as "
                       "population P1 (populations are told apart by their genes, not their "
                       "alleles) and was not created",
                       1, 0},
        DiagnosticCase{"UnknownIncreaserBesideTheSameGenesOfAnotherStrategy",
                       join({vessel("2"), block(1, kGene),
                             block(2, "GENE_N = 2; allele_values: 3; allele_concentrations: 1",
                                   "INCREASER = SYMBIOTIC"),
                             block(3, "GENE_N = 2; allele_values: 1; allele_concentrations: 1",
                                   "INCREASER = LIEBIGG"),
                             {"END DECLARE"}}),
                       "Warning! Script line 22: population P3 has the same gene set as "
                       "population P2 (populations are told apart by their genes, not their "
                       "alleles) and was not created",
                       2, 0},
        // Of two populations with these genes, the one whose strategies come first is named.
        DiagnosticCase{"UnknownIncreaserBesideTwoPopulationsOfTheSameGenes",
                       join({vessel(), block(1, kGene, "INCREASER = SYMBIOTIC"),
                             block(2, "GENE_N = 1; allele_values: 3; allele_concentrations: 1"),
                             block(3, "GENE_N = 1; allele_values: 1; allele_concentrations: 1",
                                   "INCREASER = LIEBIGG"),
                             {"END DECLARE"}}),
                       "Warning! Script line 22: population P3 has the same gene set as "
                       "population P2 (populations are told apart by their genes, not their "
                       "alleles) and was not created",
                       2, 0},
        DiagnosticCase{"UnknownKeyOncePerKey",
                       join({vessel(), {"FLOWRATE = 0.1", "FLOWRATE = 0.2", "END DECLARE"}}),
                       "Warning! Script line 10: unknown key FLOWRATE (did you mean FLOW?) (line "
                       "ignored)",
                       0, 0},
        DiagnosticCase{"UnknownCommand",
                       join({vessel(), block(1, kGene), {"END DECLARE", "ITERTE = 3"}}),
                       "Warning! Script line 17: unknown command ITERTE (did you mean ITERATE?) "
                       "(line ignored)",
                       1, 0},
        DiagnosticCase{"FlowZeroSaidOnce",
                       join({vessel(), block(1, kGene), {"FLOW = 0", "END DECLARE", "ITERATE = 3"}}),
                       "Warning! The flow is 0: the vessel is neither fed nor washed out", 1, 3},
        DiagnosticCase{"UnknownIncreaser",
                       join({vessel(), block(1, kGene, "INCREASER = LIEBIGG"),
                             {"END DECLARE", "ITERATE = 1"}}),
                       "Warning! Script line 13: population P1 names the unknown increaser "
                       "LIEBIGG (known: HILL_1_3, HILL_1_3_P, INH, INHIBITORY, LIEBIG, LIEBIG_P, "
                       "LIEBIG_PENALTY, RUBEL, RUBEL_P, RUBEL_PENALTY, SEMI_INH, SEMI_INHIBITORY, "
                       "SYMBIOTIC; did you mean LIEBIG?), so its size stays as it is",
                       1, 1},
        DiagnosticCase{"SameGeneSet",
                       join({vessel(), block(1, kGene),
                             block(2, "GENE_N = 1; allele_values: 3; allele_concentrations: 1"),
                             {"END DECLARE"}}),
                       "Warning! Script line 16: population P2 has the same gene set as "
                       "population P1 (populations are told apart by their genes, not their "
                       "alleles) and was not created",
                       1, 0},
        DiagnosticCase{"SubstrateSetUndefined",
                       {"DECLARE", "NONSPECIFIC = 1", "SPECIFIC = 0", "SUBSTRATES_NS = 10",
                        "END DECLARE"},
                       "Warning! Script line 5: the substrate set is undefined at END DECLARE, "
                       "so no population was created; missing: VOLUME SUBSTRATES_SS",
                       0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A command on a population the community lacks still ends the run, with the reason in the
// script's terms rather than the container's.
TEST_F(Run, ACommandOnAMissingPopulationEndsTheRunInTheUsersWords) {
  const std::pair<std::string, std::string> cases[] = {
      {"MUTATION = POP: 999; GENE_TYPE: N; SUB_NUM: 1; FROM: 0.5; TO: 1; COUNT: 0.1",
       "Error! The run stopped at script line 18 (iteration 1): MUTATION: there is no population "
       "999 (the community has 1 population)\n"},
      {"HGT = ACCEPTOR: 1; DONOR: 0; GENE_TYPE: N; SUB_NUM: 1; P_SIZE: 10",
       "Error! The run stopped at script line 18 (iteration 1): HGT: there is no population 0 "
       "(the community has 1 population)\n"},
      {"GENE_LOSS = POP: 0; GENE_TYPE: N; SUB_NUM: 1; COUNT: 0.5",
       "Error! The run stopped at script line 18 (iteration 1): GENE_LOSS: there is no "
       "population 0 (the community has 1 population)\n"}};
  for (const auto& [command, message] : cases) {
    // The error still surfaces as std::out_of_range; only the logged text is put in the script's
    // terms.
    EXPECT_THROW(run(join({vessel(), block(1, kGene), {"END DECLARE", "ITERATE = 1", command,
                                                        "ITERATE = 1"}})),
                 std::out_of_range);
    EXPECT_NE(log().find(message), std::string::npos) << log();
    EXPECT_EQ(processor->getReport().outcome, RunReport::Outcome::kFailed);
    // The report records the command's script line, and the trailing ITERATE never runs, so the
    // iteration count stays at 1.
    EXPECT_EQ(processor->getReport().failedLine, 18u);
    EXPECT_EQ(processor->getIteration(), 1);
  }
}

TEST_F(Run, AValueHoldingEqualsLeavesTheParameterAsItWas) {
  // A value containing "=" is refused both in the declaration and in a command, giving two
  // warnings and leaving the vessel's FLOW = 0.1.
  run(join({vessel(), {"FLOW = 0.2 = 0.5", "END DECLARE", "SET_FLOW = 0.3 = 0.4"}}));
  EXPECT_FLOAT_EQ(processor->getEnvironment()->flow, 0.1f);
  EXPECT_EQ(processor->getReport().warnings, 2u);
}

// Strategies set populations with the same genes apart only when both are known.
TEST_F(Run, KnownStrategiesStillSetTheSameGenesApart) {
  // The genes are the same as block 1's, but the increasers differ and both are known (LIEBIG and
  // RUBEL), so both populations are created with no warning. This contrasts with the SameGeneSet
  // case.
  run(join({vessel(), block(1, kGene),
            block(2, "GENE_N = 1; allele_values: 3; allele_concentrations: 1",
                  "INCREASER = RUBEL"),
            {"END DECLARE"}}));
  EXPECT_EQ(processor->getPopulationSet().size(), 2u);
  EXPECT_EQ(processor->getReport().warnings, 0u);
}

TEST_F(Run, ALoneZeroDeclaresNoSpecificSubstrates) {
  // SPECIFIC = 0 together with SUBSTRATES_SS = 0 fully defines the substrate set. Compare
  // SubstrateSetUndefined, which lacks VOLUME and SUBSTRATES_SS.
  run(join({{"DECLARE", "NONSPECIFIC = 1", "SPECIFIC = 0", "SUBSTRATES_NS = 10",
             "SUBSTRATES_SS = 0", "VOLUME = 1", "FLOW = 0.1", "COMSUB = 10", "RANDOM_SEED = 5"},
            block(1, kGene), {"END DECLARE", "ITERATE = 1"}}));
  EXPECT_EQ(log(), "Random seed: 5\n");
  EXPECT_EQ(processor->getReport().warnings, 0u);
  EXPECT_EQ(processor->getPopulationSet().size(), 1u);
}

TEST_F(Run, MutationCountOutsideTheUnitIntervalLeavesThePopulationAsItWas) {
  // Each COUNT lies outside 0 to 1; inf is included to show that non-finite values are refused as
  // well.
  for (const char* count : {"-1", "1.5", "inf"}) {
    run(join({vessel(), block(1, kGene),
              {"END DECLARE",
               std::string("MUTATION = pop: 1; gene_type: N; sub_num: 0; from: 0.5; to: 1; count: ") +
                   count,
               "ITERATE = 1"}}));
    EXPECT_NE(log().find("Warning! Script line 17: MUTATION: COUNT "), std::string::npos) << count;
    EXPECT_NE(log().find(" (command ignored)\n"), std::string::npos) << count;
    EXPECT_EQ(processor->getHistory().events.size(), 0u) << count;
    // No recorded events, and the population grew past its declared 1e6 during ITERATE, so the
    // refused mutation changed nothing.
    EXPECT_GT(processor->getPopulationSet().getPopulation(0)->size, 1e6) << count;
  }
}

}  // namespace
