#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What a run tells whoever started it besides its result files: why it stopped, whether it
// wrote log.txt, the result files it could not write, the populations its declarations refused,
// and how many problem lines (warnings and errors) log.txt holds. A new run starts from an empty
// report.
struct RunReport {
  enum class Outcome {
    kNotRun,        // no script has run yet
    kCompleted,     // every command ran
    kNoDeclare,     // the script has no DECLARE line: nothing ran, no log.txt
    kNoEndDeclare,  // the declarations never end: no model, no command ran
    kFailed,        // an error ended the run at `failedLine`, for `failure`
    kInterrupted,   // the caller stopped the run after iteration `interruptedAt`
  };

  Outcome outcome = Outcome::kNotRun;
  unsigned int failedLine = 0;
  long interruptedAt = 0;
  std::string failure;
  bool logWritten = false;
  std::vector<std::string> unwritableFiles;
  // One text per refused population, e.g. "P2 (same gene set as P1)".
  std::vector<std::string> refusedPopulations;
  std::size_t warnings = 0;
  // The text of every problem line, in the order log.txt holds them.
  std::vector<std::string> problems;

  // One sentence on why the run stopped, e.g. "the run failed at script line 12: why".
  std::string describe() const {
    switch (outcome) {
      case Outcome::kNotRun:
        return "no script has run";
      case Outcome::kCompleted:
        return "the run completed";
      case Outcome::kNoDeclare:
        return "the script has no DECLARE line, so nothing ran";
      case Outcome::kNoEndDeclare:
        return "the script has no END DECLARE line, so no model was built and no command ran";
      case Outcome::kInterrupted:
        return "the run was interrupted at iteration " + std::to_string(interruptedAt);
      case Outcome::kFailed:
        break;
    }
    return "the run failed at script line " + std::to_string(failedLine) + ": " + failure;
  }
};
