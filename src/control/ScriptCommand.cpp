/*
 * Maps each command keyword, aliases included, to its ScriptCommand kind through one table that is
 * built on first use. fromKey looks a single key up, and keys lists every keyword.
 */
#include "control/ScriptCommand.h"

#include <map>

namespace {

const std::map<std::string, ScriptCommand::Kind>& kinds() {
  using K = ScriptCommand::Kind;
  // This function-local static is built on the first call, so it does not depend on the order in
  // which globals are set up. Several keywords share a kind: "MUT" and "MUTATION" both give
  // MUTATION.
  static const std::map<std::string, K> table = {
      {"ITERATE", K::ITERATE},
      {"S_ITERATE", K::S_ITERATE},
      {"STOCHASTIC", K::S_ITERATE},
      {"MUTATION", K::MUTATION},
      {"MUT", K::MUTATION},
      {"HT", K::HGT},
      {"HGT", K::HGT},
      {"HOR_PER", K::HGT},
      {"HORIZONTAL_TRANSFER", K::HGT},
      {"GENE_LOSS", K::GENE_LOSS},
      {"SET_NSPEC_CONCENTRATION", K::SET_NS},
      {"SET_NSSC", K::SET_NS},
      {"SET_NS", K::SET_NS},
      {"SET_FLOW", K::SET_FLOW},
      {"SET_F", K::SET_FLOW},
      {"BUFFER_ON", K::BUFFER_ON},
      {"BUFFER_OFF", K::BUFFER_OFF},
      {"NS_PATTERN", K::NS_PATTERN},
      {"ADD_PHAGE", K::ADD_PHAGE},
      {"ADD_CELLS", K::ADD_CELLS},
      {"SET_KOLCH_SHIND_XOPT", K::SET_KOLCH_SHIND_XOPT},
      {"SET_MPS", K::SET_MPS},
  };
  return table;
}

}  // namespace

ScriptCommand::Kind ScriptCommand::fromKey(const std::string& key) {
  auto found = kinds().find(key);
  // The match is exact, so a key that is not upper-cased, such as "mut", gives UNKNOWN.
  return found == kinds().end() ? UNKNOWN : found->second;
}

std::vector<std::string> ScriptCommand::keys() {
  std::vector<std::string> names;
  // A std::map is walked in sorted key order, so the keywords come out alphabetically, not grouped
  // by kind.
  for (const auto& entry : kinds()) names.push_back(entry.first);
  return names;
}
