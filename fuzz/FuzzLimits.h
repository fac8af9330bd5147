#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/PopulationDeclaration.h"
#include "control/ScriptLine.h"
#include "control/ScriptNumber.h"

// The work one fuzz input may ask for, so that a slow input is a finding only when the cost is
// the program's fault: at most kMaxIterations iterations per ITERATE or S_ITERATE command and
// at most kMaxSubstrates substrates of each kind (larger readable counts are lowered to these),
// and populations of at most kMaxGenotypes genotypes (larger ones are refused as the library
// refuses populations above its own limit).
constexpr int kMaxIterations = 5;
constexpr int kMaxSubstrates = 64;
constexpr double kMaxGenotypes = 4096;
// Inputs longer than this are skipped: their cost grows with their length, not with a fault.
constexpr std::size_t kMaxInputBytes = 1 << 16;

inline void limitGenotypes() { PopulationDeclaration::maxGenotypes = kMaxGenotypes; }

// The lines of `text` split at '\n', as a script file is read.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start <= text.size()) {
    const std::string::size_type end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The bound of a line's count: iterations or substrates; 0 for other lines.
inline int countBound(const std::string& key) {
  if (key == "ITERATE" || key == "S_ITERATE" || key == "STOCHASTIC") return kMaxIterations;
  for (const char* substrates : {"NONSPECIFIC", "NONSPEC", "NONSPECIFIC SUBSTRATES", "SPECIFIC",
                                 "SPEC", "SPECIFIC SUBSTRATES"}) {
    if (key == substrates) return kMaxSubstrates;
  }
  return 0;
}

// Lowers iteration and substrate counts above their bounds.
inline void limitWork(std::vector<std::string>& lines) {
  for (std::string& text : lines) {
    const ScriptLine line(text, false);
    const int bound = countBound(line.key);
    int count = 0;
    if (bound > 0 && ScriptNumber::readInt(line.value, count) && count > bound) {
      text = line.key + " = " + std::to_string(bound);
    }
  }
}

// Every input runs in one private working folder, which the run's files may not leave.
inline void enterWorkFolder() {
  static const bool entered = [] {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("microcosm-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    return true;
  }();
  (void)entered;
}
