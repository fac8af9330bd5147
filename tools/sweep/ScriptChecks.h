#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sweep/SweepPlan.h"

// The runner's own reading of every variant's script (`runner --check SCRIPT`, which runs
// nothing), before any run starts: a value the runner would refuse must not pass as a varied
// value that ran. Identical scripts are checked once, the others side by side.
class ScriptChecks {
 public:
  // The outcome of the check of one variant's script that was not clean.
  struct Finding {
    std::size_t variant;             // from 0
    int exitStatus;                  // 4: warnings; else the script or the options were refused
    std::vector<std::string> lines;  // the problem lines (or the runner's error lines)
  };

  // `runner` with `options` (the options of the runs, which --check accepts and ignores).
  ScriptChecks(std::string runner, std::vector<std::string> options, unsigned parallel);

  // Findings in variant order; empty when every script is clean. Throws std::runtime_error
  // when the checks are interrupted or cannot be started.
  std::vector<Finding> run(const SweepPlan& plan) const;
  // "variant 3 (FLOW=0,2)": the variant with the varied values the problem line names (all of
  // them when it names none).
  static std::string describe(const SweepPlan& plan, const Finding& finding,
                              const std::string& line);

  static constexpr int kWarnings = 4;

 private:
  std::string runner_;
  std::vector<std::string> options_;
  unsigned parallel_;
};
