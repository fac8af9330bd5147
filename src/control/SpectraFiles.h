#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MicrocosmExport.h"

// The spectra.pop<k>.txt files of a run in the working directory (or a folder given), written
// as the run goes: the lines wait in memory until the next flush (the processor flushes about
// every second), until FILE_BYTES have gathered for one file (that file alone is written) or
// FLUSH_BYTES for all of them. A run of any length thus holds a bounded amount of them, and writes in large pieces.
// Every file stays open for the whole run while the process may open that many files
// (openFileLimit()); later ones are opened for each writing, which the sizes above make rare.
class MICROCOSM_EXPORT SpectraFiles {
 public:
  // Forgets the files of an earlier run; their next writing starts each file anew.
  void clear();
  // The folder the files go to; empty: the working directory.
  void setFolder(std::filesystem::path folder) { folder_ = std::move(folder); }
  // The file of the next population (k = the number of files so far), starting with `line`.
  void add(std::string line);
  void append(std::size_t k, const std::string& line);
  // Appends the line made of `start` followed by `rest`.
  void append(std::size_t k, const std::string& start, const std::string& rest);
  std::size_t size() const { return files.size(); }
  // Writes every waiting line; a file that has none yet is created.
  void flush();
  // The names of the files a writing failed for, in population order.
  std::vector<std::string> unwritable() const;
  // Takes up the first `count` files as a resumed run finds them: their next lines are
  // appended.
  void continueFiles(std::size_t count);
  static std::string nameOf(std::size_t k);

  static constexpr std::size_t FILE_BYTES = 1 << 15;
  static constexpr std::size_t FLUSH_BYTES = 1 << 24;
  // How many files stay open: half the process's limit on open files, at least 256.
  static std::size_t openFileLimit();

 private:
  struct File {
    std::string waiting;
    std::unique_ptr<std::ofstream> open;  // kept open between flushes
    bool started = false;
    bool failed = false;
  };

  std::string pathOf(std::size_t k) const;
  void write(std::size_t k);
  void flushIfFull(std::size_t k);

  std::vector<File> files;
  std::size_t waitingBytes = 0;
  std::filesystem::path folder_;
};
