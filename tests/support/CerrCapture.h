/*
 * Swaps a standard stream's buffer for a string buffer while the object lives and restores the old
 * one on destruction; text() returns what was written.
 */
#pragma once

#include <iostream>
#include <sstream>
#include <string>

// Collects what is written to a standard stream while it lives.
template <std::ostream& stream>
class StreamCapture {
 public:
  StreamCapture() : previous_(stream.rdbuf(buffer_.rdbuf())) {}
  ~StreamCapture() { stream.rdbuf(previous_); }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;

  std::string text() const { return buffer_.str(); }

 private:
  // Declared before previous_, whose initializer already uses it.
  std::ostringstream buffer_;
  std::streambuf* previous_;
};

using CerrCapture = StreamCapture<std::cerr>;
using CoutCapture = StreamCapture<std::cout>;
