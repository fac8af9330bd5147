#include "control/AtomicFile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

AtomicFile::AtomicFile(std::string name, bool binary)
    : name_(std::move(name)),
      part_(name_ + ".part"),
      out_(part_, binary ? std::ios::trunc | std::ios::binary : std::ios::trunc) {}

AtomicFile::~AtomicFile() {
  if (committed_) return;
  out_.close();
  std::remove(part_.c_str());
}

// std::filesystem::rename replaces an existing file on every platform (C's rename does not on
// Windows).
bool AtomicFile::commit() {
  out_.close();
  std::error_code error;
  if (!out_.fail()) std::filesystem::rename(part_, name_, error);
  committed_ = !out_.fail() && !error;
  return committed_;
}
