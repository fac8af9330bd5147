#include "sweep/RunResult.h"

#include <fstream>
#include <stdexcept>

#include <boost/algorithm/string.hpp>

namespace {

struct LastLine {
  std::vector<std::string> fields;
  long count = 0;  // non-empty lines
};

// Tab-separated fields of the file's last non-empty line.
LastLine readLastLine(const std::filesystem::path& file) {
  std::ifstream in(file.string());
  if (!in) throw std::runtime_error("no " + file.filename().string());
  LastLine last;
  std::string line;
  std::string kept;
  while (std::getline(in, line)) {
    if (boost::trim_copy(line).empty()) continue;
    ++last.count;
    kept = line;
  }
  if (last.count == 0) throw std::runtime_error(file.filename().string() + " is empty");
  boost::split(last.fields, boost::trim_copy(kept), boost::is_any_of("\t"),
               boost::token_compress_on);
  return last;
}

}  // namespace

RunResult RunResult::read(const std::filesystem::path& folder) {
  RunResult result;
  const LastLine sizes = readLastLine(folder / "popSize.txt");
  // The first line holds the state before the first iteration.
  result.iterations = sizes.count - 1;
  result.sizes = sizes.fields;
  const LastLine substrates = readLastLine(folder / "dump.substr.txt");
  std::vector<std::string>* list = nullptr;
  for (const std::string& field : substrates.fields) {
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
