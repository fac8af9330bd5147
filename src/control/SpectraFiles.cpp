/*
 * Gathers the lines of numbered spectra files in memory and writes them out in large pieces. Each
 * append adds to a per-file buffer and to a shared byte total. flushIfFull then writes one file or
 * all of them, depending on which threshold was passed. Each file's started flag chooses between
 * truncating and appending on its first writing. Files whose index is below openFileLimit() keep
 * their stream between writings; the others reopen in append mode each time.
 */
#include "control/SpectraFiles.h"

#include <algorithm>
#include <utility>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

void SpectraFiles::clear() {
  files.clear();
  waitingBytes = 0;
}

void SpectraFiles::add(std::string line) {
  files.emplace_back();
  // The new file's index is the last one, files.size() - 1.
  append(files.size() - 1, line);
}

void SpectraFiles::append(std::size_t k, const std::string& line) {
  append(k, line, std::string());
}

void SpectraFiles::append(std::size_t k, const std::string& start, const std::string& rest) {
  File& file = files.at(k);
  file.waiting += start;
  file.waiting += rest;
  file.waiting += '\n';
  // The newline is counted too, so waitingBytes matches the bytes held.
  waitingBytes += start.size() + rest.size() + 1;
  flushIfFull(k);
}

void SpectraFiles::flushIfFull(std::size_t k) {
  File& file = files[k];
  // The shared total is checked first. Once it reaches FLUSH_BYTES, every file is written, not
  // just this one.
  if (waitingBytes >= FLUSH_BYTES) {
    flush();
  } else if (file.waiting.size() >= FILE_BYTES) {
    // Only this file's bytes leave the total; the others stay waiting.
    waitingBytes -= file.waiting.size();
    write(k);
  }
}

void SpectraFiles::flush() {
  for (std::size_t k = 0; k < files.size(); ++k) {
    // A file never written is opened even with nothing waiting, so every population's file exists
    // after a flush.
    if (!files[k].started || !files[k].waiting.empty()) write(k);
  }
  waitingBytes = 0;
}

std::vector<std::string> SpectraFiles::unwritable() const {
  std::vector<std::string> names;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (files[k].failed) names.push_back(nameOf(k));
  }
  return names;
}

std::size_t SpectraFiles::openFileLimit() {
  // Computed once per process. A soft limit of 1024 gives 512, and one of 300 gives 256, because
  // 150 is below the minimum.
  static const std::size_t limit = [] {
    std::size_t open = 256;
#if !defined(_WIN32)
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
      open = files.rlim_cur == RLIM_INFINITY
                 ? static_cast<std::size_t>(-1)
                 : std::max<std::size_t>(open, static_cast<std::size_t>(files.rlim_cur / 2));
    }
#endif
    return open;
  }();
  return limit;
}

void SpectraFiles::continueFiles(std::size_t count) {
  clear();
  // The fresh entries hold no streams, and started makes their first writing append.
  files.resize(count);
  for (File& file : files) file.started = true;
}

std::string SpectraFiles::nameOf(std::size_t k) { return "spectra.pop" + std::to_string(k) + ".txt"; }

std::string SpectraFiles::pathOf(std::size_t k) const {
  return folder_.empty() ? nameOf(k) : (folder_ / nameOf(k)).string();
}

void SpectraFiles::write(std::size_t k) {
  File& file = files[k];
  // Only the first writing of a file truncates it; every later one appends.
  const std::ios::openmode mode = file.started ? std::ios::app : std::ios::trunc;
  const bool keepOpen = k < openFileLimit();
  if (!file.open) file.open = std::make_unique<std::ofstream>(pathOf(k), mode);
  std::ofstream& out = *file.open;
  out << file.waiting;
  out.flush();
  // failed is never cleared, so unwritable() reports a file even if later writings succeed.
  if (!out) file.failed = true;
  file.started = true;
  if (!keepOpen) file.open.reset();
  // Lines that could not be written are lost, as they would be in a file that cannot be opened.
  // The memory is kept for the next lines: at most about FILE_BYTES per file.
  file.waiting.clear();
}
