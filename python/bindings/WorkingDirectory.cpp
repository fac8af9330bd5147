#include "WorkingDirectory.h"

WorkingDirectory::WorkingDirectory(const std::filesystem::path& folder)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(folder);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;  // a destructor must not throw; the folder was there at the start
  std::filesystem::current_path(previous_, ignored);
}
