/*
 * Checks that ScriptCommand::fromKey maps each command keyword and each alias to its Kind. Keys
 * that are lower-case, longer than a keyword or empty all map to UNKNOWN.
 */
#include "control/ScriptCommand.h"

#include <gtest/gtest.h>

TEST(ScriptCommand, EveryKeywordAndAliasNamesItsCommand) {
  // Several keys share one Kind; for example, HGT has four accepted spellings.
  const std::pair<const char*, ScriptCommand::Kind> cases[] = {
      {"ITERATE", ScriptCommand::ITERATE},
      {"S_ITERATE", ScriptCommand::S_ITERATE},
      {"STOCHASTIC", ScriptCommand::S_ITERATE},
      {"MUTATION", ScriptCommand::MUTATION},
      {"MUT", ScriptCommand::MUTATION},
      {"HT", ScriptCommand::HGT},
      {"HGT", ScriptCommand::HGT},
      {"HOR_PER", ScriptCommand::HGT},
      {"HORIZONTAL_TRANSFER", ScriptCommand::HGT},
      {"GENE_LOSS", ScriptCommand::GENE_LOSS},
      {"SET_NSPEC_CONCENTRATION", ScriptCommand::SET_NS},
      {"SET_NSSC", ScriptCommand::SET_NS},
      {"SET_NS", ScriptCommand::SET_NS},
      {"SET_FLOW", ScriptCommand::SET_FLOW},
      {"SET_F", ScriptCommand::SET_FLOW},
      {"BUFFER_ON", ScriptCommand::BUFFER_ON},
      {"BUFFER_OFF", ScriptCommand::BUFFER_OFF},
      {"NS_PATTERN", ScriptCommand::NS_PATTERN},
      {"ADD_PHAGE", ScriptCommand::ADD_PHAGE},
      {"ADD_CELLS", ScriptCommand::ADD_CELLS},
      {"SET_KOLCH_SHIND_XOPT", ScriptCommand::SET_KOLCH_SHIND_XOPT},
      {"SET_MPS", ScriptCommand::SET_MPS},
      // Keys arrive upper-cased; anything else is not a command.
      {"iterate", ScriptCommand::UNKNOWN},
      {"ITERATES", ScriptCommand::UNKNOWN},
      {"", ScriptCommand::UNKNOWN},
  };
  // The key is printed with any failure, so the wrong mapping can be told apart from the others in
  // the table.
  for (const auto& [key, kind] : cases) EXPECT_EQ(ScriptCommand::fromKey(key), kind) << key;
}
