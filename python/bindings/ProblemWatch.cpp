/*
 * A stream buffer placed between a stream and its own earlier buffer: each character is passed on
 * unchanged and is also gathered into the current line. At each newline the finished line is
 * tested, and the first problem line sets the flag to the given value.
 */
#include "ProblemWatch.h"

#include "control/MiraProcessor.h"

ProblemWatch::ProblemWatch(std::ostream& stream, volatile std::sig_atomic_t& flag,
                           std::sig_atomic_t value)
    : stream_(stream), target_(stream.rdbuf()), flag_(flag), value_(value) {
  stream_.rdbuf(this);
}

// The stream may have been handed another buffer since (the run ends its redirection first).
ProblemWatch::~ProblemWatch() {
  if (stream_.rdbuf() == this) stream_.rdbuf(target_);
}

ProblemWatch::int_type ProblemWatch::overflow(int_type character) {
  // EOF is not a character. It is acknowledged without being forwarded or collected.
  if (traits_type::eq_int_type(character, traits_type::eof())) return traits_type::not_eof(character);
  take(traits_type::to_char_type(character));
  return target_->sputc(traits_type::to_char_type(character));
}

std::streamsize ProblemWatch::xsputn(const char* text, std::streamsize count) {
  for (std::streamsize i = 0; i < count; ++i) take(text[i]);
  return target_->sputn(text, count);
}

int ProblemWatch::sync() { return target_->pubsync(); }

void ProblemWatch::take(char character) {
  if (character != '\n') {
    line_ += character;
    return;
  }
  // Once the flag is nonzero, it is left as it is, whoever set it. Text after the last newline is
  // never tested.
  if (flag_ == 0 && MiraProcessor::isProblemLine(line_)) flag_ = value_;
  line_.clear();
}
