#include "sweep/RunMarker.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <boost/algorithm/string/replace.hpp>

void RunMarker::write(const std::filesystem::path& folder) const {
  const std::filesystem::path temporary = folder / (std::string(kFileName) + ".tmp");
  {
    std::ofstream out(temporary.string(), std::ios::trunc);
    out << "status=" << (ok ? "ok" : "failed") << "\nseconds=" << seconds << "\nerror="
        << boost::replace_all_copy(boost::replace_all_copy(error, "\r", " "), "\n", " ")
        << "\nend\n";
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, folder / kFileName);
}

std::optional<RunMarker> RunMarker::read(const std::filesystem::path& folder) {
  std::ifstream in((folder / kFileName).string());
  std::string status, seconds, error, end;
  if (!std::getline(in, status) || !std::getline(in, seconds) || !std::getline(in, error) ||
      !std::getline(in, end) || end != "end" || status.rfind("status=", 0) != 0 ||
      seconds.rfind("seconds=", 0) != 0 || error.rfind("error=", 0) != 0) {
    return std::nullopt;
  }
  RunMarker marker;
  marker.ok = status == "status=ok";
  marker.seconds = std::strtod(seconds.c_str() + 8, nullptr);
  marker.error = error.substr(6);
  return marker;
}
