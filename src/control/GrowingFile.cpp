/*
 * Text streamed in is kept in a string and reaches the file only on flushLines, flushAll, or once
 * kMaxWaitingBytes pile up; a partial flush cuts at the last newline.
 */
#include "control/GrowingFile.h"

GrowingFile::GrowingFile(const std::string& path, bool append)
    : file(path, append ? std::ios::app : std::ios::trunc) {}

int GrowingFile::overflow(int c) {
  // An eof put is not data: it is acknowledged and nothing is stored.
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  waiting += traits_type::to_char_type(c);
  flushIfFull();
  return c;
}

std::streamsize GrowingFile::xsputn(const char* text, std::streamsize count) {
  waiting.append(text, static_cast<std::size_t>(count));
  flushIfFull();
  return count;
}

void GrowingFile::flushIfFull() {
  if (waiting.size() >= kMaxWaitingBytes) flushLines();
}

void GrowingFile::flushLines() {
  // With "a\nb" waiting, the last newline is at 1: two bytes are written and "b" waits.
  const std::size_t lastEnd = waiting.rfind('\n');
  if (lastEnd != std::string::npos) write(lastEnd + 1);
}

void GrowingFile::flushAll() { write(waiting.size()); }

void GrowingFile::write(std::size_t count) {
  if (count == 0) return;
  file.write(waiting.data(), static_cast<std::streamsize>(count));
  file.flush();
  // What could not be written is lost, as it would be in a file that cannot be opened.
  waiting.erase(0, count);
}
