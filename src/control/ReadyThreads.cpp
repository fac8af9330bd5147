#include "control/ReadyThreads.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace {

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The threads of this process that are running or ready to.
int ownRunning() {
  int running = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    if (ReadyThreads::isRunning(fileText(task.path() / "stat"))) ++running;
  }
  return error ? -1 : running;
}

}  // namespace

int ReadyThreads::ofOtherProcesses() {
#if defined(__linux__)
  const int all = inLoadAverage(fileText("/proc/loadavg"));
  const int own = ownRunning();
  if (all < 0 || own < 0) return -1;
  return all > own ? all - own : 0;
#else
  return -1;
#endif
}

int ReadyThreads::inLoadAverage(const std::string& text) {
  std::istringstream in(text);
  double load[3];
  int ready = -1;
  char slash = 0;
  if (!(in >> load[0] >> load[1] >> load[2] >> ready >> slash) || slash != '/' || ready < 0) {
    return -1;
  }
  return ready;
}

// The state follows the command name, which is in parentheses and may hold any character.
bool ReadyThreads::isRunning(const std::string& text) {
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && text.compare(close, 3, ") R") == 0;
}
