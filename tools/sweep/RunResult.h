#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What a finished run recorded, read from its result files: the number of recorded iterations
// and, at the last recorded time point, the size of every population (popSize.txt) and the
// concentrations of the substrates (dump.substr.txt). Values keep the text the run wrote.
class RunResult {
 public:
  // Throws std::runtime_error naming the file that is missing or holds no record.
  static RunResult read(const std::filesystem::path& folder);

  long iterations = 0;
  std::vector<std::string> sizes;
  std::vector<std::string> nonspecific;
  std::vector<std::string> specific;
};
