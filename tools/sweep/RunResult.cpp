#include "sweep/RunResult.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <boost/algorithm/string.hpp>

namespace {

// The file's text; with `wholeLinesOnly`, without a last line the writer did not end (a runner
// killed inside a write can leave one).
std::string contents(const std::filesystem::path& file, bool wholeLinesOnly) {
  std::ifstream in(file.string());
  if (!in) throw std::runtime_error("no " + file.filename().string());
  std::string text(std::istreambuf_iterator<char>(in), {});
  if (wholeLinesOnly) text.erase(text.rfind('\n') + 1);
  return text;
}

// Tab-separated fields of the text's last non-empty line; none when every line is empty.
std::vector<std::string> lastFields(const std::string& text) {
  std::istringstream in(text);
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
  result.record = RunManifestRecord::read(folder);
  // A manifest that still says "running" (the run goes on, or was killed) counts nothing yet:
  // every whole line the files hold is the run so far.
  const bool unended = result.record && !result.record->ended();
  long last = ranIterations(folder / "stdout.txt");
  if (result.record) {
    every = result.record->recordedEvery.value_or(every);
    last =
        result.record->recordedLast.value_or(unended ? -1 : result.record->iterations.value_or(-1));
  }
  const std::string sizes = contents(folder / "popSize.txt", unended);
  result.sizes = lastFields(sizes);
  std::istringstream lines(sizes);
  result.series = PopulationSeries::read(lines, every, last);
  // The manifest counts the iterations run; without it the runner's last words or the recorded
  // lines tell (the first line holds the state before the first iteration).
  result.iterations = result.record && !unended && result.record->iterations
                          ? *result.record->iterations
                          : result.series.lastIteration();
  std::vector<std::string>* list = nullptr;
  for (const std::string& field : lastFields(contents(folder / "dump.substr.txt", unended))) {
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
