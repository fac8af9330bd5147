#pragma once

#include <cstddef>
#include <fstream>
#include <streambuf>
#include <string>

#include "MicrocosmExport.h"

// A result file that grows while a run goes on (popSize.txt, log.txt, dump.substr.txt). What is
// written waits in memory; the owner decides when it reaches the file, so that a run makes no
// system call per line. A flush writes whole lines only: a reader, or a killed run, sees every
// line complete. The streams' own flushes (std::endl, std::cerr's unit buffering) write nothing.
class MICROCOSM_EXPORT GrowingFile : public std::streambuf {
 public:
  // Creates (truncates) the file.
  explicit GrowingFile(const std::string& path);
  GrowingFile(const GrowingFile&) = delete;
  GrowingFile& operator=(const GrowingFile&) = delete;

  // Writes every complete line waiting, in one write.
  void flushLines();
  // Writes everything waiting, an unfinished last line too.
  void flushAll();
  // Whether the file opened and took everything written to it so far.
  bool written() const { return file.is_open() && !file.fail(); }

  // More than this waiting is written at once (whole lines), so that memory stays bounded.
  static constexpr std::size_t kMaxWaitingBytes = std::size_t{1} << 20;

 protected:
  int overflow(int c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override { return 0; }

 private:
  void write(std::size_t count);
  void flushIfFull();

  std::ofstream file;
  std::string waiting;
};
