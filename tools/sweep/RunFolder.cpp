#include "sweep/RunFolder.h"

#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <boost/algorithm/string/trim.hpp>

#include "sweep/ChildProcess.h"
#include "sweep/RunPool.h"
#include "sweep/RunResult.h"

namespace {

// Exit statuses of the runner besides 0.
constexpr int kFilesNotWritten = 3;
constexpr int kStoppedAsAsked = 5;  // --stop-after, --stop-after-time
constexpr int kNotStarted = 127;    // the runner could not be executed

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
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// How a runner's end that is not a clean exit is recorded.
void classify(RunMarker& marker, int waitStatus) {
  marker.status = "failed";
  if (waitStatus == RunPool::kLostStatus || WIFSIGNALED(waitStatus)) {
    marker.retry = true;
    return;
  }
  const int code = WEXITSTATUS(waitStatus);
  if (code == 128 + SIGINT || code == 128 + SIGTERM || code == kStoppedAsAsked) {
    marker.status = "interrupted";
    marker.retry = true;
  }
  marker.retry = marker.retry || code == kFilesNotWritten || code == kNotStarted;
}

}  // namespace

bool RunFolder::foreign() const {
  return std::filesystem::exists(path_) && !std::filesystem::exists(path_ / kOwner);
}

bool RunFolder::holdsOtherRun(const std::vector<std::string>& script) const {
  return marker().has_value() && readLines(path_ / kScript) != script;
}

bool RunFolder::resumable() const {
  if (foreign() || !std::filesystem::exists(path_ / kCheckpoint)) return false;
  const std::optional<RunMarker> ended = marker();
  // A run killed after a checkpoint (a signal, a lost exit status) goes on from it too.
  return !ended || ended->retry;
}

void RunFolder::prepare(const std::vector<std::string>& script,
                        const std::optional<std::filesystem::path>& plugins) const {
  if (foreign()) throw std::runtime_error(path_.string() + " was not made by microcosm-sweep");
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  std::ofstream(path_ / kOwner) << "made by microcosm-sweep\n";
  std::ofstream out((path_ / kScript).string(), std::ios::trunc);
  for (const std::string& line : script) out << line << '\n';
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
  if (waitStatus == RunPool::kLostStatus) {
    classify(marker, waitStatus);
    marker.error = "the runner's exit status was lost";
  } else if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 0) {
    classify(marker, waitStatus);
    const std::string reason = lastErrorLine();
    marker.error = ChildProcess::describe(waitStatus) + (reason.empty() ? "" : ": " + reason);
  } else {
    try {
      const RunResult result = RunResult::read(path_, every);
      const long warnings = result.record && result.record->warnings >= 0
                                ? result.record->warnings
                                : static_cast<long>(problemLines().size());
      marker.status = warnings > 0 ? "warnings" : "ok";
    } catch (const std::exception& error) {
      marker.error = error.what();
    }
  }
  marker.write(path_);
  return marker;
}

void RunFolder::recordFailure(const std::string& reason, const std::string& ranBy) const {
  std::filesystem::create_directories(path_);
  if (!std::filesystem::exists(path_ / kOwner)) std::ofstream(path_ / kOwner) << "made by microcosm-sweep\n";
  RunMarker marker;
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
  for (const long iteration : result.series.extinctions(minimalSize)) {
    row.extinct.push_back(iteration < 0 ? "" : std::to_string(iteration));
  }
  const long window = rules.window >= 0 ? rules.window : std::max(1L, result.iterations / 10);
  const PopulationSeries::Steadiness steady =
      result.series.steadiness(minimalSize, window, rules.tolerance);
  row.settled = steady.settled ? "yes" : "no";
  row.settleIteration = steady.settleIteration < 0 ? "" : std::to_string(steady.settleIteration);
  row.lastChange = formatted(steady.lastChange);
  addWarnings(row, result.record);
  if (!result.record) return;
  for (const auto& [kind, counts] : result.record->events) {
    row.events[kind] = {counts.fired, counts.refused};
  }
}

// The manifest counts every problem where it was reported; log.txt prefixes are the fallback for
// runners that write no manifest, or a manifest without the first warning.
void RunFolder::addWarnings(SummaryRow& row, const std::optional<RunRecord>& record) const {
  if (record && record->warnings >= 0) {
    row.warnings = std::to_string(record->warnings);
    row.firstWarning = record->firstWarning;
    if (record->warnings == 0 || !row.firstWarning.empty()) return;
  }
  const std::vector<std::string> problems = problemLines();
  if (row.warnings.empty()) row.warnings = std::to_string(problems.size());
  if (!problems.empty()) row.firstWarning = problems.front();
}

SummaryRow RunFolder::row(const RunMarker& marker, const OutcomeRules& rules,
                          double minimalSize) const {
  SummaryRow row;
  row.seconds = marker.seconds;
  row.error = marker.error;
  row.status = marker.status;
  if (!marker.completed()) {
    const std::vector<std::string> problems = problemLines();
    if (!problems.empty()) row.firstWarning = problems.front();
    return row;
  }
  try {
    addOutcomes(row, rules, minimalSize);
  } catch (const std::exception& error) {
    row.status = "failed";
    row.error = std::string("results lost after the run: ") + error.what();
  }
  return row;
}
