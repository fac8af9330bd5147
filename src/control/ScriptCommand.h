#pragma once

#include <string>
#include <vector>

#include "MicrocosmExport.h"

// The commands of a script's command section and the keywords (with aliases) that name them.
class MICROCOSM_EXPORT ScriptCommand {
 public:
  enum Kind {
    UNKNOWN,
    ITERATE,
    S_ITERATE,
    MUTATION,
    HGT,
    GENE_LOSS,
    SET_NS,
    SET_FLOW,
    BUFFER_ON,
    BUFFER_OFF,
    NS_PATTERN,
    ADD_PHAGE,
    ADD_CELLS,
    SET_KOLCH_SHIND_XOPT,
    SET_MPS,
  };

  // `key` is the upper-cased, stripped key of a command line; UNKNOWN when no command has it.
  static Kind fromKey(const std::string& key);
  // Every command keyword, aliases included.
  static std::vector<std::string> keys();
};
