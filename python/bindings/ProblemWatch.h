#pragma once

#include <csignal>
#include <ostream>
#include <streambuf>
#include <string>

// Passes what a stream writes on to the stream's own buffer and sets a flag at the first problem
// line (a warning or an error) among the lines it passes, so that a strict run stops after the
// command that caused it. Attached to a stream for its lifetime.
class ProblemWatch : public std::streambuf {
 public:
  ProblemWatch(std::ostream& stream, volatile std::sig_atomic_t& flag, std::sig_atomic_t value);
  ~ProblemWatch() override;
  ProblemWatch(const ProblemWatch&) = delete;
  ProblemWatch& operator=(const ProblemWatch&) = delete;

 protected:
  int_type overflow(int_type character) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  void take(char character);

  std::ostream& stream_;
  std::streambuf* target_;
  volatile std::sig_atomic_t& flag_;
  std::sig_atomic_t value_;
  std::string line_;
};
