#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// How many events of one kind a run had, by what triggered them (a script command or a random
// draw of a stochastic iteration) and whether they changed the community or were refused.
struct EventCount {
  std::size_t scriptFired = 0;
  std::size_t scriptRefused = 0;
  std::size_t randomFired = 0;
  std::size_t randomRefused = 0;
};

// What a run tells whoever started it besides its result files: why it stopped, whether it
// wrote log.txt, the result files it could not write, the populations its declarations refused,
// the problem lines (warnings and errors) the run wrote to log.txt, counted where they were
// reported, and how many events of each kind it had. A new run starts from an empty report.
struct RunReport {
  enum class Outcome {
    kNotRun,        // no script has run yet
    kCompleted,     // every command ran
    kNoDeclare,     // the script has no DECLARE line: nothing ran, no log.txt
    kNoEndDeclare,  // the declarations never end: no model, no command ran
    kFailed,        // an error ended the run at `failedLine`, for `failure`
    kInterrupted,   // the caller stopped the run after iteration `interruptedAt`
    kStoppedOnWarning,  // a strict run stopped after script line `failedLine`, which warned
  };

  // The one text form of an outcome, used by run.json, the sweep's records and Python:
  // "running" (not ended yet), "completed", "interrupted", "failed", "stopped_on_warning" or
  // "no_declaration".
  static const char* statusText(Outcome outcome) {
    switch (outcome) {
      case Outcome::kCompleted: return "completed";
      case Outcome::kInterrupted: return "interrupted";
      case Outcome::kFailed: return "failed";
      case Outcome::kStoppedOnWarning: return "stopped_on_warning";
      case Outcome::kNoDeclare:
      case Outcome::kNoEndDeclare: return "no_declaration";
      case Outcome::kNotRun: break;
    }
    return "running";
  }

  Outcome outcome = Outcome::kNotRun;
  // The script line (as an editor numbers it) the run failed or stopped at.
  unsigned int failedLine = 0;
  long interruptedAt = 0;
  // What interrupted the run: "signal" (the caller's flag), or a runner's limit, "stop_after"
  // (iterations in all) or "stop_after_time" (wall time).
  std::string interruptedBy = "signal";
  std::string failure;
  bool logWritten = false;
  std::vector<std::string> unwritableFiles;
  // One text per refused population, e.g. "P2 (same gene set as P1)".
  std::vector<std::string> refusedPopulations;
  // How many problem lines the run wrote, and their texts in order (a text may span lines).
  std::size_t warnings = 0;
  std::vector<std::string> problems;
  // By event kind ("mutation", "transfer", "gene_loss", "phage_addition", ...). A refused event
  // counts as fired and as refused.
  std::map<std::string, EventCount> eventCounts;
  // The seed of the random generator, once the declarations are read (seeded), and whether the
  // script gave it (RANDOM_SEED) or the clock did.
  bool seeded = false;
  unsigned int seed = 0;
  bool seedFromScript = false;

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
        if (interruptedBy == "signal") {
          return "the run was interrupted at iteration " + std::to_string(interruptedAt);
        }
        return "the run stopped at iteration " + std::to_string(interruptedAt) + " at its --" +
               (interruptedBy == "stop_after" ? "stop-after" : "stop-after-time") +
               " limit; it can go on from its checkpoint";
      case Outcome::kStoppedOnWarning:
        return "the run stopped after script line " + std::to_string(failedLine) +
               ", which produced a warning (strict mode)";
      case Outcome::kFailed:
        break;
    }
    return "the run failed at script line " + std::to_string(failedLine) + ": " + failure;
  }
};
