// Runs a script given as bytes through the whole processor: declarations, population blocks,
// commands and a few iterations (see FuzzLimits.h for the bounds).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

#include "FuzzLimits.h"
#include "control/MiraProcessorTextOut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return -1;
  enterWorkFolder();
  startFreshForProcessor();
  std::vector<std::string> lines = linesOf(std::string(reinterpret_cast<const char*>(data), size));
  limitWork(lines);
  fixSeed(lines);
  // The construction line and the messages before the run's own log are not of interest.
  std::ostringstream ignored;
  std::streambuf* terminal = std::cerr.rdbuf(ignored.rdbuf());
  {
    MiraProcessorTextOut processor(nullptr, nullptr, nullptr);
    try {
      processor.processScript(lines);
    } catch (const std::exception&) {
      // A run may end with one clear error (an out-of-range population number, for example).
    }
  }
  std::cerr.rdbuf(terminal);
  // What the run left in the process (the substrate lines, the registries) is freed now: memory
  // that outlives an input makes the fuzzer run it again to look for leaks.
  SettingsSnapshot::restoreDefaults();
  return 0;
}
