#include "control/AtomicFile.h"

#include <cstdio>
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
  committed_ = !out_.fail() && std::rename(part_.c_str(), name_.c_str()) == 0;
  return committed_;
}
