// Every warning a command words itself names the script line and the command; a command with a
// value it cannot read or use is refused whole and leaves the model as it was.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ScriptRun.h"

namespace {

// Commands stand on script line 17, after the vessel (1-9), one population (10-15) and END DECLARE.
const Lines kScript = {"DECLARE",
                       "NONSPECIFIC = 2",
                       "SPECIFIC = 1",
                       "SUBSTRATES_NS = 10, 20",
                       "SUBSTRATES_SS = 0",
                       "VOLUME = 1",
                       "FLOW = 0.1",
                       "COMSUB = 10, 20",
                       "RANDOM_SEED = 5",
                       "POPULATION = 1",
                       "SIZE = 1e6",
                       "K_DEATH = 1e-13",
                       "INCREASER = LIEBIG",
                       "GENE_N = 1; allele_values: 1, 2; allele_concentrations: 1, 1",
                       "END POP",
                       "END DECLARE"};

struct CommandCase {
  const char* line;
  const char* message;
};

// Gives gtest a readable name for a failing case, the command line, instead of the struct's raw
// bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.line; }

// run(), log() and processor come from Run, and each case arrives through GetParam().
class CommandWarning : public Run, public ::testing::WithParamInterface<CommandCase> {};

// Checks the refusal three ways: the whole log text, the report's problem list, and the model's
// state after the run.
TEST_P(CommandWarning, NamesTheLineAndTheCommand) {
  // A copy, so each case starts from the same sixteen declared lines.
  Lines lines = kScript;
  lines.push_back(GetParam().line);
  run(lines);
  // This is equality, not a search. The first line comes from RANDOM_SEED = 5, and the only other
  // line allowed is this one warning, so a second message for the same command fails the test.
  EXPECT_EQ(log(), "Random seed: 5\n" + std::string(GetParam().message) + "\n");
  // An empty event history shows that the refused command recorded nothing as done.
  EXPECT_TRUE(processor->getHistory().events.empty());
  // Inflow 10, 20 is what SUBSTRATES_NS declared; a refused SET_NS must leave both entries as they
  // were.
  EXPECT_EQ(processor->environment->inflowNS, std::vector<float>({10, 20}));
  // FLOAT_EQ because flow is a float and 0.1 has no exact float value. The SET_FLOW = 2 case, too,
  // must leave it at 0.1.
  EXPECT_FLOAT_EQ(processor->environment->flow, 0.1f);
  // No buffer exists, so neither BUFFER_ON case put one in place.
  EXPECT_TRUE(processor->environment->buffers.empty());
  // Still one population: the refused ADD_PHAGE cases added no phage.
  EXPECT_EQ(processor->populations.size(), 1u);
  // One slot per nonspecific substrate, since NONSPECIFIC = 2, and both are still without a
  // pattern.
  EXPECT_EQ(processor->nsPatternStart, std::vector<unsigned int>(2, OpenProcessor::kNoPattern));
  // The report holds the same words as the log, and this one problem only.
  EXPECT_EQ(processor->getReport().problems, std::vector<std::string>({GetParam().message}));
}

// Names the cases Line0, Line1 and so on, because gtest test names allow only letters, digits and
// underscores. The messages show how each command quotes what it could not read. NS_PATTERN,
// ADD_PHAGE, MUTATION, HGT and GENE_LOSS quote it upper-cased, so "2x" becomes "2X". SET_NS,
// BUFFER_ON and BUFFER_OFF quote it as written ("5x", "one", "x"). SET_FLOW and ITERATE quote
// everything after the equals sign, leading space included. Numbers are printed in their own form,
// so -1e6 appears as -1e+06.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandWarning,
    ::testing::Values(
        CommandCase{"SET_NS = 1:5x",
                    "Warning! Script line 17: SET_NS: cannot read the concentration from \"5x\" "
                    "(command ignored)"},
        CommandCase{"SET_NS = 1:-2",
                    "Warning! Script line 17: SET_NS: the concentration -2 is below 0 (command "
                    "ignored)"},
        CommandCase{"SET_NS = 3:5",
                    "Warning! Script line 17: SET_NS: there is no nonspecific substrate 3 (the "
                    "vessel has 2) (command ignored)"},
        CommandCase{"SET_FLOW = 0.2 = 0.5",
                    "Warning! Script line 17: cannot read a value for SET_FLOW from \" 0.2 = "
                    "0.5\" (ignored)"},
        CommandCase{"BUFFER_ON = S:1:3x",
                    "Warning! Script line 17: BUFFER_ON: cannot read the concentration from "
                    "\"3x\" (command ignored)"},
        CommandCase{"BUFFER_ON = S:1:-1",
                    "Warning! Script line 17: BUFFER_ON: the concentration -1 is below 0 (command "
                    "ignored)"},
        CommandCase{"NS_PATTERN = 1; CONCENTRATIONS: 1, 2x; DURATIONS: 2, 3",
                    "Warning! Script line 17: NS_PATTERN: cannot read a concentration from \"2X\" "
                    "(command ignored)"},
        CommandCase{"NS_PATTERN = 1; CONCENTRATIONS: 1, 2; DURATIONS: 2, three",
                    "Warning! Script line 17: NS_PATTERN: cannot read a duration from \"THREE\" "
                    "(command ignored)"},
        CommandCase{"NS_PATTERN = 1; CONCENTRATIONS: -1, 2; DURATIONS: 2, 3",
                    "Warning! Script line 17: NS_PATTERN: a concentration -1 is below 0 (command "
                    "ignored)"},
        CommandCase{"ADD_PHAGE = TYPE: 2x; P_SIZE: 1e6",
                    "Warning! Script line 17: ADD_PHAGE: cannot read TYPE from \"2X\" (command "
                    "ignored)"},
        CommandCase{"ADD_PHAGE = TYPE: 2; P_SIZE: 1e6; VIRULENCE: high",
                    "Warning! Script line 17: ADD_PHAGE: cannot read VIRULENCE from \"HIGH\" "
                    "(command ignored)"},
        CommandCase{"ADD_PHAGE = TYPE: 2; P_SIZE: -1e6",
                    "Warning! Script line 17: ADD_PHAGE: P_SIZE -1e+06 is below 0 (command "
                    "ignored)"},
        CommandCase{"MUTATION = POP: one; GENE_TYPE: N; SUB_NUM: 0; FROM: 1; TO: 2; COUNT: 0.5",
                    "Warning! Script line 17: MUTATION: cannot read POP from \"ONE\" (command "
                    "ignored)"},
        CommandCase{"MUTATION = POP: 1; GENE_TYPE: N; SUB_NUM: 0x; FROM: 1; TO: 2; COUNT: 0.5",
                    "Warning! Script line 17: MUTATION: cannot read SUB_NUM from \"0X\" (command "
                    "ignored)"},
        CommandCase{"HGT = ACCEPTOR: 1; DONOR: 1; GENE_TYPE: N; SUB_NUM: 1; P_SIZE: 10; "
                    "ALLELE: GREATEST: 1st",
                    "Warning! Script line 17: HGT: cannot read ALLELE from \"1ST\" (command "
                    "ignored)"},
        CommandCase{"GENE_LOSS = POP: 1x; GENE_TYPE: N; SUB_NUM: 1; COUNT: 0.5",
                    "Warning! Script line 17: GENE_LOSS: cannot read POP from \"1X\" (command "
                    "ignored)"},
        CommandCase{"SET_NS = one:5",
                    "Warning! Script line 17: SET_NS: cannot read the substrate number \"one\" "
                    "(command ignored)"},
        CommandCase{"SET_FLOW = 2",
                    "Warning! Script line 17: SET_FLOW: \"2\" is not a flow between 0 and 1 (the "
                    "flow stays 0.1)"},
        CommandCase{"BUFFER_ON = S:1:inf",
                    "Warning! Script line 17: BUFFER_ON: the concentration is not finite (command "
                    "ignored)"},
        CommandCase{"BUFFER_OFF = S:x",
                    "Warning! Script line 17: BUFFER_OFF: cannot read the substrate number \"x\" "
                    "(command ignored)"},
        CommandCase{"NS_PATTERN = 1; CONCENTRATIONS: 1, nan; DURATIONS: 2, 3",
                    "Warning! Script line 17: NS_PATTERN: a concentration is not finite (command "
                    "ignored)"},
        CommandCase{"ADD_PHAGE = TYPE: 40; P_SIZE: 1e6",
                    "Warning! Script line 17: ADD_PHAGE: TYPE 40 is outside 0 to 30 (command "
                    "ignored)"},
        CommandCase{"SET_KOLCH_SHIND_XOPT = -inf",
                    "Warning! Script line 17: SET_KOLCH_SHIND_XOPT: \"-inf\" is not a finite "
                    "number (command ignored)"},
        CommandCase{"MUTATION = POP: 1; GENE_TYPE: N; SUB_NUM: 0; FROM: 1; TO: 2",
                    "Warning! Script line 17: MUTATION: no COUNT given (command ignored)"},
        CommandCase{"HGT = ACCEPTOR: 1; DONOR: 1; GENE_TYPE: N; SUB_NUM: 1; P_SIZE: -3",
                    "Warning! Script line 17: HGT: P_SIZE -3 must lie between 0 and the "
                    "acceptor's 1e+06 cells (command ignored)"},
        CommandCase{"GENE_LOSS = POP: 1; GENE_TYPE: N; SUB_NUM: 1; COUNT: 2",
                    "Warning! Script line 17: GENE_LOSS: COUNT 2 must lie between 0 and 1 "
                    "(command ignored)"},
        CommandCase{"ITERATE = 2 times",
                    "Warning! Script line 17: cannot read a value for ITERATE from \" 2 times\" "
                    "(ignored)"}),
    [](const auto& info) { return "Line" + std::to_string(info.index); });

}  // namespace
