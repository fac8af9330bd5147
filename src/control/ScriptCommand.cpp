#include "control/ScriptCommand.h"

#include <map>

ScriptCommand::Kind ScriptCommand::fromKey(const std::string& key) {
  static const std::map<std::string, Kind> kinds = {
      {"ITERATE", ITERATE},
      {"S_ITERATE", S_ITERATE},
      {"STOCHASTIC", S_ITERATE},
      {"MUTATION", MUTATION},
      {"MUT", MUTATION},
      {"HT", HGT},
      {"HGT", HGT},
      {"HOR_PER", HGT},
      {"HORIZONTAL_TRANSFER", HGT},
      {"GENE_LOSS", GENE_LOSS},
      {"SET_NSPEC_CONCENTRATION", SET_NS},
      {"SET_NSSC", SET_NS},
      {"SET_NS", SET_NS},
      {"SET_FLOW", SET_FLOW},
      {"SET_F", SET_FLOW},
      {"BUFFER_ON", BUFFER_ON},
      {"BUFFER_OFF", BUFFER_OFF},
      {"NS_PATTERN", NS_PATTERN},
      {"ADD_PHAGE", ADD_PHAGE},
      {"SET_KOLCH_SHIND_XOPT", SET_KOLCH_SHIND_XOPT},
      {"SET_MPS", SET_MPS},
  };
  auto found = kinds.find(key);
  return found == kinds.end() ? UNKNOWN : found->second;
}
