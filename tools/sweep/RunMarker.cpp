/*
 * Stores a run's end as a file with one field per line: write puts the fields in a fixed order
 * behind a temporary-file rename, and read accepts that layout or the earlier status-based one,
 * turning old status words into outcomes. A file that is missing, truncated or out of order reads
 * as no marker.
 */
#include "sweep/RunMarker.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <vector>

#include <boost/algorithm/string/replace.hpp>

#include "control/RunReport.h"

namespace {

// The exact order of lines in a marker, followed by a line reading end.
const std::vector<std::string> kFields = {"outcome", "warnings", "retry",
                                          "seconds", "ran_by",   "error"};
// The layout of the markers before the outcome took run.json's words.
const std::vector<std::string> kEarlierFields = {"status", "retry", "seconds", "ran_by", "error"};

const std::string kCompleted = RunReport::statusText(RunReport::Outcome::kCompleted);
const std::string kInterrupted = RunReport::statusText(RunReport::Outcome::kInterrupted);

std::string oneLine(const std::string& text) {
  // Line breaks in free text would shift the layout that fieldsOf checks, so they become spaces.
  return boost::replace_all_copy(boost::replace_all_copy(text, "\r", " "), "\n", " ");
}

// The fields of a complete marker in the layout its first line names; none when incomplete.
std::optional<std::map<std::string, std::string>> fieldsOf(std::istream& in) {
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  const std::vector<std::string>& names =
      line.rfind(kEarlierFields.front() + "=", 0) == 0 ? kEarlierFields : kFields;
  std::map<std::string, std::string> fields;
  for (const std::string& name : names) {
    // Each field must appear in order on its own line; anything missing or reordered makes the
    // marker incomplete.
    if (line.rfind(name + "=", 0) != 0) return std::nullopt;
    fields[name] = line.substr(name.size() + 1);
    if (!std::getline(in, line)) return std::nullopt;
  }
  // Only the closing end line shows the file was written to its end.
  if (line != "end") return std::nullopt;
  return fields;
}

// An earlier marker's word: ok and warnings were completed runs, without or with warnings.
void takeEarlierStatus(RunMarker& marker, const std::string& status) {
  marker.outcome = status == "ok" || status == "warnings" ? kCompleted : status;
  // A former warnings status marks a completed run whose count is unknown.
  if (status == "ok") marker.warnings = 0;
}

}  // namespace

bool RunMarker::completed() const { return outcome == kCompleted; }

std::string RunMarker::summaryStatus() const {
  // An unknown warning count reports as warnings, since only a known zero gives ok.
  if (completed()) return warnings == 0L ? "ok" : "warnings";
  return outcome == kInterrupted ? "interrupted" : "failed";
}

void RunMarker::write(const std::filesystem::path& folder) const {
  const std::filesystem::path temporary = folder / (std::string(kFileName) + ".tmp");
  {
    std::ofstream out(temporary.string(), std::ios::trunc);
    out << "outcome=" << outcome << "\nwarnings=" << (warnings ? std::to_string(*warnings) : "")
        << "\nretry=" << (retry ? "yes" : "no") << "\nseconds=" << seconds
        << "\nran_by=" << oneLine(ranBy) << "\nerror=" << oneLine(error) << "\nend\n";
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  // The rename replaces an earlier marker in one step, so readers see either the old file or the
  // new one.
  std::filesystem::rename(temporary, folder / kFileName);
}

std::optional<RunMarker> RunMarker::read(const std::filesystem::path& folder) {
  std::ifstream in((folder / kFileName).string());
  std::optional<std::map<std::string, std::string>> fields = fieldsOf(in);
  if (!fields) return std::nullopt;
  RunMarker marker;
  if (fields->count("status")) {
    takeEarlierStatus(marker, (*fields)["status"]);
  } else {
    marker.outcome = (*fields)["outcome"];
    const std::string& warnings = (*fields)["warnings"];
    // An empty warnings field leaves the count unknown.
    if (!warnings.empty()) marker.warnings = std::strtol(warnings.c_str(), nullptr, 10);
  }
  marker.retry = (*fields)["retry"] == "yes";
  marker.seconds = std::strtod((*fields)["seconds"].c_str(), nullptr);
  marker.ranBy = (*fields)["ran_by"];
  marker.error = (*fields)["error"];
  return marker;
}
