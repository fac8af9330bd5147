/*
 * Manages one run's folder across its life: prepare clears and marks it, record turns the runner's
 * wait status and result files into a RunMarker written last, and row turns an ended run's marker
 * and files into a summary row. foreign, preparedFor and resumable let a resumed sweep decide
 * whether to reuse, restart or continue a folder, and prepare refuses a folder lacking the sweep's
 * mark. Warning counts come from the run manifest when it has them and fall back to log.txt
 * prefixes otherwise.
 */
#include "sweep/RunFolder.h"

#include <sys/wait.h>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <boost/algorithm/string/trim.hpp>

#include "control/RunReport.h"
#include "control/Sha256.h"
#include "sweep/ChildProcess.h"
#include "sweep/PopulationRecords.h"
#include "sweep/RunPool.h"

namespace {

// Exit statuses of the runner besides 0.
constexpr int kFilesNotWritten = 3;
constexpr int kStoppedAsAsked = 5;  // --stop-after, --stop-after-time
constexpr int kNotStarted = 127;    // the runner could not be executed

// First line of the mark file; the lines after it hold the run's identity.
const char* const kOwnerLine = "made by microcosm-sweep";

const char* word(RunReport::Outcome outcome) { return RunReport::statusText(outcome); }

// The starts of log.txt lines that report a problem rather than an event, the seed or a trace,
// as the runner counts them when its manifest is missing.
const char* const kProblemStarts[] = {
    "Warning!", "Error", "Script error", "Wrong ", "Bad ", "Can't initialize population",
    "Can't add a population", "Can't load library", "No such increaser",
    "No population with such number"};

std::vector<std::string> readLines(const std::filesystem::path& file) {
  std::ifstream in(file.string());
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string formatted(double value) {
  char text[32];
  // %g keeps six significant digits, so 0.000123456789 becomes 0.000123457.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The shortest text that reads back as exactly `value`.
std::string exactText(double value) {
  char text[32];
  // 15 digits suffice for most values, such as 0.1; the loop widens to 17 only when the shorter
  // text reads back as a different double.
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string textOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

// The lines of the folder's mark after the first: what the run was prepared for.
std::vector<std::string> identityLines(const RunIdentity& run) {
  // The script is identified by the SHA-256 of its lines joined with a newline after each, the
  // same text prepare writes to script.txt.
  std::vector<std::string> lines = {"script_sha256=" + Sha256::of(textOf(run.script))};
  for (const std::string& value : run.values) lines.push_back("value=" + value);
  return lines;
}

// How a runner's end that is not a clean exit is recorded. An error keeps the manifest's word
// for it when the runner wrote its end there.
void classify(RunMarker& marker, int waitStatus, const std::optional<RunManifestRecord>& manifest) {
  // Failed is the default, so any status not matched below stays failed and is retried only when
  // its exit code says so.
  marker.outcome = word(RunReport::Outcome::kFailed);
  // Checked before WEXITSTATUS, which is meaningful only for a normal exit.
  if (waitStatus == RunPool::kLostStatus || WIFSIGNALED(waitStatus)) {
    marker.retry = true;
    return;
  }
  const int code = WEXITSTATUS(waitStatus);
  // 128 + SIGINT or 128 + SIGTERM is how a stopped runner exits, so such a run is retried like one
  // stopped on request.
  if (code == 128 + SIGINT || code == 128 + SIGTERM || code == kStoppedAsAsked) {
    marker.outcome = word(RunReport::Outcome::kInterrupted);
    marker.retry = true;
  } else if (manifest && (manifest->status == word(RunReport::Outcome::kStoppedOnWarning) ||
                          manifest->status == word(RunReport::Outcome::kNoDeclare))) {
    marker.outcome = manifest->status;
  }
  // Exit codes 3 (files not written) and 127 (runner not executed) are retried but keep the failed
  // outcome.
  marker.retry = marker.retry || code == kFilesNotWritten || code == kNotStarted;
}

}  // namespace

bool RunFolder::foreign() const {
  // A missing folder is not foreign, so prepare may create it.
  return std::filesystem::exists(path_) && !std::filesystem::exists(path_ / kOwner);
}

bool RunFolder::preparedFor(const RunIdentity& run) const {
  const std::vector<std::string> mark = readLines(path_ / kOwner);
  // A mark with only its first line, or none at all, carries no identity, so the script lines
  // stand in for it.
  if (mark.size() <= 1) return readLines(path_ / kScript) == run.script;
  return std::vector<std::string>(mark.begin() + 1, mark.end()) == identityLines(run);
}

bool RunFolder::resumable() const {
  // Without a checkpoint there is nothing to continue from, and a foreign folder is never touched.
  if (foreign() || !std::filesystem::exists(path_ / kCheckpoint)) return false;
  const std::optional<RunMarker> ended = marker();
  // A run killed after a checkpoint (a signal, a lost exit status) goes on from it too.
  return !ended || ended->retry;
}

void RunFolder::prepare(const RunIdentity& run,
                        const std::optional<std::filesystem::path>& plugins) const {
  // Checked before remove_all so that a folder without the sweep's mark is never deleted.
  if (foreign()) throw std::runtime_error(path_.string() + " was not made by microcosm-sweep");
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  std::ofstream mark((path_ / kOwner).string());
  // The mark is written before the script, so a folder interrupted while being prepared is still
  // recognised as the sweep's.
  mark << kOwnerLine << '\n' << textOf(identityLines(run));
  if (!mark.flush()) throw std::runtime_error("cannot write " + (path_ / kOwner).string());
  std::ofstream out((path_ / kScript).string(), std::ios::trunc);
  out << textOf(run.script);
  if (!out.flush()) throw std::runtime_error("cannot write " + (path_ / kScript).string());
  if (plugins) std::filesystem::create_directory_symlink(*plugins, path_ / "plugin");
}

std::string RunFolder::lastErrorLine() const {
  std::string last;
  for (const std::string& line : readLines(path_ / kErrors)) {
    // The runner's progress display rewrites its line with carriage returns.
    const std::string text = boost::trim_copy(line.substr(line.rfind('\r') + 1));
    if (!text.empty()) last = text;
  }
  return last;
}

std::vector<std::string> RunFolder::problemLines() const {
  std::vector<std::string> problems;
  for (const std::string& line : readLines(path_ / "log.txt")) {
    for (const char* start : kProblemStarts) {
      // rfind at position 0 tests for a prefix only.
      if (line.rfind(start, 0) == 0) {
        problems.push_back(line);
        break;
      }
    }
  }
  return problems;
}

RunMarker RunFolder::record(int waitStatus, double seconds, const std::string& ranBy,
                            long every) const {
  RunMarker marker;
  marker.seconds = seconds;
  marker.ranBy = ranBy;
  // A lost status carries no exit code, so neither the manifest nor stderr is consulted.
  if (waitStatus == RunPool::kLostStatus) {
    classify(marker, waitStatus, std::nullopt);
    marker.error = "the runner's exit status was lost";
  } else if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 0) {
    std::optional<RunManifestRecord> manifest = RunManifestRecord::read(path_);
    // A manifest that does not record the run's end is dropped, so classify and warningsOf see no
    // manifest at all.
    if (manifest && !manifest->ended()) manifest.reset();
    classify(marker, waitStatus, manifest);
    // The run is not treated as completed here, so log.txt lines can only supply the first
    // warning, never a count.
    marker.warnings = warningsOf(manifest, false).count;
    const std::string reason = lastErrorLine();
    marker.error = ChildProcess::describe(waitStatus) + (reason.empty() ? "" : ": " + reason);
  } else {
    try {
      // A clean exit is completed only if its result files read back; if they throw, the outcome
      // stays failed without retry and the exception's text becomes the error.
      const RunResult result = RunResult::read(path_, every);
      marker.outcome = word(RunReport::Outcome::kCompleted);
      marker.warnings = warningsOf(result.record, true).count;
    } catch (const std::exception& error) {
      marker.error = error.what();
    }
  }
  // The marker goes after every other file, so its presence means the run's end was recorded.
  marker.write(path_);
  return marker;
}

void RunFolder::recordFailure(const std::string& reason, const std::string& ranBy) const {
  std::filesystem::create_directories(path_);
  // The mark is added only when missing, so the folder is not foreign to a later sweep; an
  // existing identity mark is kept.
  if (!std::filesystem::exists(path_ / kOwner)) std::ofstream(path_ / kOwner) << kOwnerLine << '\n';
  RunMarker marker;
  // The outcome stays the default failed while retry makes a resumed sweep try the run again.
  marker.retry = true;
  marker.ranBy = ranBy;
  marker.error = reason;
  marker.write(path_);
}

void RunFolder::addOutcomes(SummaryRow& row, const OutcomeRules& rules,
                            double minimalSize) const {
  const RunResult result = RunResult::read(path_, rules.every);
  row.iterations = std::to_string(result.iterations);
  row.sizes = result.sizes;
  row.nonspecific = result.nonspecific;
  row.specific = result.specific;
  addPopulations(row, result, rules, minimalSize);
  // With no window given, a 5-iteration run gets max(1, 0) = 1 and a 1000-iteration run gets 100.
  const long window = rules.window >= 0 ? rules.window : std::max(1L, result.iterations / 10);
  const PopulationSeries::Steadiness steady =
      result.series.steadiness(minimalSize, window, rules.tolerance);
  row.settled = steady.settled ? "yes" : "no";
  // -1 means no point matched the end, shown as an empty cell.
  row.settleIteration = steady.settleIteration < 0 ? "" : std::to_string(steady.settleIteration);
  row.lastChange = formatted(steady.lastChange);
  addWarnings(row, result.record, true);
  if (!result.record) return;
  for (const auto& [kind, counts] : result.record->events) {
    row.events[kind] = {counts.fired, counts.refused};
  }
}

void RunFolder::addPopulations(SummaryRow& row, const RunResult& result, const OutcomeRules& rules,
                               double minimalSize) const {
  const PopulationRecords populations = PopulationRecords::read(path_);
  if (populations.listed()) {
    row.extinct = populations.extinct();
  } else {
    // A runner without populations.csv: the first recorded iteration below the minimal size.
    for (const long iteration : result.series.extinctions(minimalSize)) {
      row.extinct.push_back(iteration < 0 ? "" : std::to_string(iteration));
    }
  }
  row.alive = populations.alive();
  row.invasionRate = populations.invasionRates();
  row.community = populations.community();
  // Each requested iteration adds one entry, empty when the run kept no sizes for it, so the
  // columns of all rows line up.
  for (const long iteration : rules.sizesAt) {
    row.sizesAt.emplace_back();
    if (!result.record) continue;
    const auto kept = result.record->sizesAt.find(iteration);
    if (kept == result.record->sizesAt.end()) continue;
    for (const double size : kept->second) {
      // NaN sizes become empty cells; others use the shortest exact text so the values read back
      // unchanged.
      row.sizesAt.back().push_back(std::isnan(size) ? "" : exactText(size));
    }
  }
}

// The manifest of an ended run counts every problem where it was reported. log.txt prefixes
// stand in for runners that write none, for a manifest without the first warning, and for a
// run killed before its manifest was complete; counted from them, only a completed run has a
// count.
RunFolder::Warnings RunFolder::warningsOf(const std::optional<RunManifestRecord>& record,
                                          bool completed) const {
  Warnings found;
  // The manifest's count is used only when the run ended and the count is present.
  if (record && record->ended() && record->warnings) {
    found = {record->warnings, record->firstWarning};
    // A zero count needs no first warning; a nonzero one without its first line falls through to
    // log.txt for it.
    if (found.count == 0L || !found.first.empty()) return found;
  }
  const std::vector<std::string> problems = problemLines();
  // A count from log.txt is taken only when the manifest gave none and the run completed, so an
  // unfinished run keeps an unknown count.
  if (!found.count && completed) found.count = static_cast<long>(problems.size());
  if (!problems.empty()) found.first = problems.front();
  return found;
}

void RunFolder::addWarnings(SummaryRow& row, const std::optional<RunManifestRecord>& record,
                            bool completed) const {
  const Warnings found = warningsOf(record, completed);
  // An unknown count leaves the cell empty rather than 0.
  row.warnings = found.count ? std::to_string(*found.count) : "";
  row.firstWarning = found.first;
}

SummaryRow RunFolder::row(const RunMarker& marker, const OutcomeRules& rules,
                          double minimalSize) const {
  SummaryRow row;
  row.seconds = marker.seconds;
  row.error = marker.error;
  row.status = marker.summaryStatus();
  // A run that did not complete gets only its status, error and the manifest's warnings; its
  // outcome files are not read.
  if (!marker.completed()) {
    addWarnings(row, RunManifestRecord::read(path_), false);
    return row;
  }
  try {
    addOutcomes(row, rules, minimalSize);
  } catch (const std::exception& error) {
    // A completed marker whose result files no longer read back is reported as failed, without
    // rewriting the marker.
    row.status = "failed";
    row.error = std::string("results lost after the run: ") + error.what();
  }
  return row;
}
