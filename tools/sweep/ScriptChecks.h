#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "sweep/SweepPlan.h"

// The runner's own reading of every variant's script (`runner --check SCRIPT`, which runs
// nothing), before any run starts: a value the runner would refuse must not pass as a varied
// value that ran. Identical scripts are checked once; the others in batches (`runner --check A B
// ...`, one process per batch, side by side), each script as if it were checked alone.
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
  // Scripts one process checks at most, so that its command line stays short.
  static constexpr std::size_t kMaxBatch = 200;
  // The runner's status for a script without a complete declaration section.
  static constexpr int kRunFailed = 1;

  // What the runner said of one script; not `known` while no check has said it.
  struct Outcome {
    bool known = false;
    int exitStatus = 0;
    std::vector<std::string> lines;
  };

  // The checks without an outcome, `size` to a batch.
  static std::vector<std::vector<std::size_t>> batchesOf(const std::vector<Outcome>& outcomes,
                                                         std::size_t size);
  void runBatches(const std::filesystem::path& folder,
                  const std::vector<std::vector<std::size_t>>& batches,
                  std::vector<Outcome>& outcomes) const;
  // The outcome of a process that checked one script: its status and lines.
  static Outcome singleOutcome(int waitStatus, std::vector<std::string> out,
                               const std::vector<std::string>& err);
  // The outcomes of the scripts a batch's lines name.
  static void readBatch(const std::filesystem::path& folder, const std::vector<std::string>& out,
                        const std::vector<std::string>& err, std::vector<Outcome>& outcomes);
  // Splits "<folder>/<check>.txt: text"; false for a line that names no script of the folder.
  static bool labelled(const std::filesystem::path& folder, const std::string& line,
                       std::size_t& check, std::string& text);
  static std::string scriptOf(const std::filesystem::path& folder, std::size_t check);

  std::string runner_;
  std::vector<std::string> options_;
  unsigned parallel_;
};
