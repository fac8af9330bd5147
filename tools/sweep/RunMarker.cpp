#include "sweep/RunMarker.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include <boost/algorithm/string/replace.hpp>

namespace {

const char* const kFields[] = {"status", "retry", "seconds", "ran_by", "error"};

std::string oneLine(const std::string& text) {
  return boost::replace_all_copy(boost::replace_all_copy(text, "\r", " "), "\n", " ");
}

}  // namespace

void RunMarker::write(const std::filesystem::path& folder) const {
  const std::filesystem::path temporary = folder / (std::string(kFileName) + ".tmp");
  {
    std::ofstream out(temporary.string(), std::ios::trunc);
    out << "status=" << status << "\nretry=" << (retry ? "yes" : "no") << "\nseconds=" << seconds
        << "\nran_by=" << oneLine(ranBy) << "\nerror=" << oneLine(error) << "\nend\n";
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, folder / kFileName);
}

std::optional<RunMarker> RunMarker::read(const std::filesystem::path& folder) {
  std::ifstream in((folder / kFileName).string());
  std::map<std::string, std::string> fields;
  std::string line;
  for (const char* name : kFields) {
    if (!std::getline(in, line) || line.rfind(std::string(name) + "=", 0) != 0) {
      return std::nullopt;
    }
    fields[name] = line.substr(std::string(name).size() + 1);
  }
  if (!std::getline(in, line) || line != "end") return std::nullopt;
  RunMarker marker;
  marker.status = fields["status"];
  marker.retry = fields["retry"] == "yes";
  marker.seconds = std::strtod(fields["seconds"].c_str(), nullptr);
  marker.ranBy = fields["ran_by"];
  marker.error = fields["error"];
  return marker;
}
