#include "sweep/RunFolder.h"

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <boost/algorithm/string/trim.hpp>

#include "sweep/ChildProcess.h"
#include "sweep/RunPool.h"
#include "sweep/RunResult.h"

namespace {

std::vector<std::string> readLines(const std::filesystem::path& file) {
  std::ifstream in(file.string());
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace

bool RunFolder::holdsOtherRun(const std::vector<std::string>& script) const {
  return marker().has_value() && readLines(path_ / kScript) != script;
}

void RunFolder::prepare(const std::vector<std::string>& script,
                        const std::optional<std::filesystem::path>& plugins) const {
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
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

RunMarker RunFolder::record(int waitStatus, double seconds) const {
  RunMarker marker;
  marker.seconds = seconds;
  if (waitStatus == RunPool::kLostStatus) {
    marker.error = "the runner's exit status was lost";
  } else if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 0) {
    const std::string reason = lastErrorLine();
    marker.error = ChildProcess::describe(waitStatus) + (reason.empty() ? "" : ": " + reason);
  } else {
    try {
      RunResult::read(path_);
      marker.ok = true;
    } catch (const std::exception& error) {
      marker.error = error.what();
    }
  }
  marker.write(path_);
  return marker;
}

void RunFolder::recordFailure(const std::string& reason) const {
  std::filesystem::create_directories(path_);
  RunMarker marker;
  marker.error = reason;
  marker.write(path_);
}

SummaryRow RunFolder::row(const RunMarker& marker) const {
  SummaryRow row;
  row.seconds = marker.seconds;
  row.error = marker.error;
  if (!marker.ok) return row;
  try {
    const RunResult result = RunResult::read(path_);
    row.ok = true;
    row.iterations = std::to_string(result.iterations);
    row.sizes = result.sizes;
    row.nonspecific = result.nonspecific;
    row.specific = result.specific;
  } catch (const std::exception& error) {
    row.error = std::string("results lost after the run: ") + error.what();
  }
  return row;
}
