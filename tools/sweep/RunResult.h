#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sweep/PopulationSeries.h"
#include "control/RunManifestRecord.h"

// What a finished run recorded, read from its result files: its manifest (when the runner wrote
// one), the number of iterations it ran, the population sizes over time (popSize.txt) and, at
// the last recorded time point, the size of every population and the concentrations of the
// substrates (dump.substr.txt). Final values keep the text the run wrote. A run whose manifest
// still says it is running (it goes on, or was killed) is read with every whole line it wrote.
class RunResult {
 public:
  // `every` is the recording interval the runner was asked for, used when it wrote no manifest.
  // Throws std::runtime_error naming the file that is missing or unreadable. A run without any
  // population leaves popSize.txt empty, which is a result like any other.
  static RunResult read(const std::filesystem::path& folder, long every = 1);

  std::optional<RunManifestRecord> record;
  long iterations = 0;
  std::vector<std::string> sizes;
  std::vector<std::string> nonspecific;
  std::vector<std::string> specific;
  PopulationSeries series{{}, {}};
};
