#pragma once

#include <set>
#include <string>
#include <vector>

#include "MicrocosmExport.h"

class StateArchive;

// Reports keys a script uses that mean nothing where they stand, once per key and run, with the
// closest known key as a hint: a typo such as FLOWRATE would otherwise leave a parameter at its
// default in silence.
class MICROCOSM_EXPORT KeyAdvisor {
 public:
  // Writes "Warning! Script line N: unknown <kind> KEY (did you mean X?) (line ignored)" to the
  // standard error stream the first time `key` is met; later uses of it say nothing.
  void warnUnknown(unsigned int index, const std::string& key, const char* kind,
                   const std::vector<std::string>& known);
  // Forgets the keys already reported (a new run starts).
  void clear() { reported_.clear(); }
  // The keys already reported, kept in a checkpoint so that a continued run does not report
  // them again.
  void carry(StateArchive& archive);

  // The entry of `known` nearest to `key` in edit distance, when it is near enough to be a
  // plausible typo (at most a third of the key's length, and at least 1, edits away); else the
  // longest known key of at least 4 characters that `key` starts with; else "".
  static std::string closest(const std::string& key, const std::vector<std::string>& known);

 private:
  std::set<std::string> reported_;
};
