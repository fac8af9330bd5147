#include "sweep/RunResult.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <boost/algorithm/string.hpp>

namespace {

// Tab-separated fields of the file's last non-empty line; none when every line is empty.
std::vector<std::string> lastFields(const std::filesystem::path& file) {
  std::ifstream in(file.string());
  if (!in) throw std::runtime_error("no " + file.filename().string());
  std::string line;
  std::string kept;
  while (std::getline(in, line)) {
    if (!boost::trim_copy(line).empty()) kept = line;
  }
  std::vector<std::string> fields;
  if (kept.empty()) return fields;
  boost::split(fields, boost::trim_copy(kept), boost::is_any_of("\t"), boost::token_compress_on);
  return fields;
}

// The iterations the runner says it ran on its standard output ("Ran 300 iterations with ..."),
// -1 when it says nothing of them.
long ranIterations(const std::filesystem::path& file) {
  std::ifstream in(file.string());
  std::string line;
  long iterations = -1;
  while (std::getline(in, line)) {
    if (line.rfind("Ran ", 0) == 0) iterations = std::strtol(line.c_str() + 4, nullptr, 10);
  }
  return iterations;
}

}  // namespace

RunResult RunResult::read(const std::filesystem::path& folder, long every) {
  RunResult result;
  result.record = RunRecord::read(folder);
  if (result.record) every = result.record->recordedEvery;
  long last = ranIterations(folder / "stdout.txt");
  if (result.record) {
    last = result.record->recordedLast >= 0 ? result.record->recordedLast : result.record->iterations;
  }
  result.sizes = lastFields(folder / "popSize.txt");
  result.series = PopulationSeries::read(folder / "popSize.txt", every, last);
  // The manifest counts the iterations run; without it the runner's last words or the recorded
  // lines tell (the first line holds the state before the first iteration).
  result.iterations = result.record && result.record->iterations >= 0
                          ? result.record->iterations
                          : result.series.lastIteration();
  std::vector<std::string>* list = nullptr;
  for (const std::string& field : lastFields(folder / "dump.substr.txt")) {
    if (field == "NS" || field == "SS") {
      list = field == "NS" ? &result.nonspecific : &result.specific;
    } else if (list == nullptr) {
      throw std::runtime_error("dump.substr.txt: a line does not start with NS");
    } else {
      list->push_back(field);
    }
  }
  return result;
}
