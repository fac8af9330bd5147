// Every warning a command words itself names the script line and the command.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "support/ScriptRun.h"

namespace {

// Commands stand on script line 16, after the vessel (0-8), one population (9-14) and END DECLARE.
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

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.line; }

class CommandWarning : public Run, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandWarning, NamesTheLineAndTheCommand) {
  Lines lines = kScript;
  lines.push_back(GetParam().line);
  run(lines);
  EXPECT_EQ(log(), "Random seed: 5\n" + std::string(GetParam().message) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandWarning,
    ::testing::Values(
        CommandCase{"SET_NS = 1:5x",
                    "Warning! Script line 16: SET_NS: cannot read the concentration from \"5x\"\n"
                    "Iter 0:\tNON SPECIFIC SUBSTRATE concentration became 0 (was 10)"},
        CommandCase{"SET_NS = one:5",
                    "Warning! Script line 16: SET_NS: cannot read the substrate number \"one\" "
                    "(command ignored)"},
        CommandCase{"SET_FLOW = 2",
                    "Warning! Script line 16: SET_FLOW: \"2\" is not a flow between 0 and 1 (the "
                    "flow stays 0.1)"},
        CommandCase{"BUFFER_ON = S:1:inf",
                    "Warning! Script line 16: BUFFER_ON: the concentration is not finite (command "
                    "ignored)"},
        CommandCase{"BUFFER_OFF = S:x",
                    "Warning! Script line 16: BUFFER_OFF: cannot read the substrate number \"x\" "
                    "(command ignored)"},
        CommandCase{"NS_PATTERN = 1; CONCENTRATIONS: 1, nan; DURATIONS: 2, 3",
                    "Warning! Script line 16: NS_PATTERN: a concentration is not finite (command "
                    "ignored)"},
        CommandCase{"ADD_PHAGE = TYPE: 40; P_SIZE: 1e6",
                    "Warning! Script line 16: ADD_PHAGE: TYPE 40 is outside 0 to 30 (command "
                    "ignored)"},
        CommandCase{"SET_KOLCH_SHIND_XOPT = -inf",
                    "Warning! Script line 16: SET_KOLCH_SHIND_XOPT: \"-inf\" is not a finite "
                    "number (command ignored)"},
        CommandCase{"MUTATION = POP: 1; GENE_TYPE: N; SUB_NUM: 0; FROM: 1; TO: 2",
                    "Warning! Script line 16: MUTATION: no COUNT given (command ignored)"},
        CommandCase{"HGT = ACCEPTOR: 1; DONOR: 1; GENE_TYPE: N; SUB_NUM: 1; P_SIZE: -3",
                    "Warning! Script line 16: HGT: P_SIZE -3 must lie between 0 and the "
                    "acceptor's 1e+06 cells (command ignored)"},
        CommandCase{"GENE_LOSS = POP: 1; GENE_TYPE: N; SUB_NUM: 1; COUNT: 2",
                    "Warning! Script line 16: GENE_LOSS: COUNT 2 must lie between 0 and 1 "
                    "(command ignored)"},
        CommandCase{"ITERATE = 2 times",
                    "Warning! Script line 16: cannot read a value for ITERATE from \" 2 times\" "
                    "(ignored)"}),
    [](const auto& info) { return "Line" + std::to_string(info.index); });

}  // namespace
