/*
 * On save, each call passes the variable to the writer. On restore, it assigns what the reader
 * returns. Counts are stored as 64-bit unsigned integers.
 */
#include "control/StateArchive.h"

void StateArchive::text(std::string& s) {
  if (in_) {
    s = in_->text();
  } else {
    out_->text(s);
  }
}

void StateArchive::texts(std::vector<std::string>& values) {
  if (in_) {
    values = in_->texts();
  } else {
    out_->texts(values);
  }
}

void StateArchive::count(std::size_t& count, std::size_t itemBytes) {
  if (in_) {
    count = in_->length(itemBytes);
  } else {
    out_->value<std::uint64_t>(count);
  }
}
