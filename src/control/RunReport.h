#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What a run tells whoever started it besides its result files: whether it wrote log.txt, the
// result files it could not write, the populations its declarations refused, and how many
// problem lines (warnings and errors) log.txt holds. A new run starts from an empty report.
struct RunReport {
  bool logWritten = false;
  std::vector<std::string> unwritableFiles;
  // One text per refused population, e.g. "P2 (same gene set as P1)".
  std::vector<std::string> refusedPopulations;
  std::size_t warnings = 0;
};
