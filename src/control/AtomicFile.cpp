#include "control/AtomicFile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

AtomicFile::AtomicFile(std::string name)
    : name_(std::move(name)), part_(name_ + ".part"), out_(part_, std::ios::trunc) {}

AtomicFile::~AtomicFile() {
  if (committed_) return;
  out_.close();
  std::remove(part_.c_str());
}

bool AtomicFile::commit() {
  out_.close();
  // std::filesystem::rename replaces an existing file on Windows too, where std::rename fails.
  std::error_code failure;
  if (!out_.fail()) std::filesystem::rename(part_, name_, failure);
  committed_ = !out_.fail() && !failure;
  return committed_;
}
