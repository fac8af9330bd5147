#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "control/AsciiText.h"
#include "control/PopulationDeclaration.h"
#include "control/ScriptLine.h"
#include "control/ScriptNumber.h"
#include "control/Settings.h"
#include "control/SettingsSnapshot.h"
#include "genetics/StochasticUtils.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"

// The work one fuzz input may ask for, so that a slow input is a finding only when the cost is
// the program's fault: at most kMaxIterations iterations per ITERATE or S_ITERATE command and
// at most kMaxSubstrates substrates of each kind (larger readable counts are lowered to these),
// and populations of at most kMaxGenotypes genotypes (larger ones are refused as the library
// refuses populations above its own limit). The bounds set fuzz_script's pace: two iterations
// still carry state from one iteration to the next, and 144 genotypes admit the seed scripts'
// populations of two genes of 12 alleles; larger bounds would spend the time repeating work.
constexpr int kMaxIterations = 2;
constexpr int kMaxSubstrates = 16;
constexpr double kMaxGenotypes = 144;
// Inputs longer than this are skipped: their cost grows with their length, not with a fault.
constexpr std::size_t kMaxInputBytes = 1 << 16;

// The seed of every input's random draws.
constexpr unsigned int kSeed = 1;

// Every input starts from the state of a fresh process, so that a finding reproduces on its own
// whatever ran before it: the settings and the strategy registries at their defaults, the
// generator at a fixed seed and the growth on one thread (the fuzzer runs on one core). The
// registries are emptied here; building a processor fills them again.
inline void startFreshForProcessor() {
  SettingsSnapshot::restoreDefaults();
  PopulationDeclaration::maxGenotypes = kMaxGenotypes;
  numberOfCores = 1;
  StochasticUtils::seed(kSeed);
}

// The same, with the registries filled again at once, as building a processor does, for the
// parsers that read them without one.
inline void startFresh() {
  startFreshForProcessor();
  IncreasersCollection::initCollection();
  SynthesisStrategies::initStrategies();
}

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

// The bound of the count on a line whose key (before '=' at `equals`) is an iteration or
// substrate count; 0 for other lines. The key is compared in place, as a script reads it: blanks
// around it ignored, letters in either case.
inline int countBound(const std::string& text, std::string::size_type equals) {
  std::string::size_type start = 0;
  while (start < equals && AsciiText::isBlank(text[start])) ++start;
  std::string::size_type end = equals;
  while (end > start && AsciiText::isBlank(text[end - 1])) --end;
  const auto keyIs = [&](const std::string& key) {
    if (end - start != key.size()) return false;
    for (std::size_t k = 0; k < key.size(); ++k) {
      if (AsciiText::upper(text[start + k]) != key[k]) return false;
    }
    return true;
  };
  static const std::string iterations[] = {"ITERATE", "S_ITERATE", "STOCHASTIC"};
  static const std::string substrates[] = {"NONSPECIFIC", "NONSPEC", "NONSPECIFIC SUBSTRATES",
                                           "SPECIFIC",    "SPEC",    "SPECIFIC SUBSTRATES"};
  for (const std::string& key : iterations) {
    if (keyIs(key)) return kMaxIterations;
  }
  for (const std::string& key : substrates) {
    if (keyIs(key)) return kMaxSubstrates;
  }
  return 0;
}

// Lowers iteration and substrate counts above their bounds. Only a line with '=' holds a count.
inline void limitWork(std::vector<std::string>& lines) {
  for (std::string& text : lines) {
    const std::string::size_type equals = text.find('=');
    if (equals == std::string::npos) continue;
    const int bound = countBound(text, equals);
    if (bound == 0) continue;
    const ScriptLine line(text, false);
    int count = 0;
    if (ScriptNumber::readInt(line.value, count) && count > bound) {
      text = line.key + " = " + std::to_string(bound);
    }
  }
}

// A script without RANDOM_SEED would take its seed from the clock: the fixed seed is declared
// right after the first DECLARE line, where a RANDOM_SEED of the script itself still overrides it.
inline void fixSeed(std::vector<std::string>& lines) {
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (ScriptLine::isStructuralLine(lines[k], "DECLARE")) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                   "RANDOM_SEED = " + std::to_string(kSeed));
      return;
    }
  }
}

// Every input runs in one private working folder, which the run's files may not leave. It lies in
// memory (/dev/shm) where the system offers that: a run writes a dozen files per input. It is
// removed when the fuzzer ends normally.
inline void enterWorkFolder() {
  static std::filesystem::path folder;
  static const bool entered = [] {
    const std::filesystem::path memory = "/dev/shm";
    const std::filesystem::path base = std::filesystem::is_directory(memory)
                                           ? memory
                                           : std::filesystem::temp_directory_path();
    folder = base / ("microcosm-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::current_path(folder.parent_path(), ignored);
      std::filesystem::remove_all(folder, ignored);
    });
    return true;
  }();
  (void)entered;
}
