#pragma once

#include <cstddef>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MicrocosmExport.h"

// The spectra.pop<k>.txt files of a run in the working directory, written as the run goes: the
// lines wait in memory until the next flush (the processor flushes after every recorded
// iteration, so that a killed run keeps every completed iteration) or until about a megabyte
// has gathered. A run of any length thus holds a bounded amount of them. The first
// kMaxOpenFiles files stay open between flushes; later ones are opened for each flush.
class MICROCOSM_EXPORT SpectraFiles {
 public:
  // Forgets the files of an earlier run; their next writing starts each file anew.
  void clear();
  // The file of the next population (k = the number of files so far), starting with `line`.
  void add(std::string line);
  void append(std::size_t k, const std::string& line);
  std::size_t size() const { return files.size(); }
  // Writes every waiting line; a file that has none yet is created.
  void flush();
  // The names of the files a writing failed for, in population order.
  std::vector<std::string> unwritable() const;
  // Takes up the first `count` files as a resumed run finds them: their next lines are
  // appended.
  void continueFiles(std::size_t count);
  static std::string nameOf(std::size_t k);

  static constexpr std::size_t FLUSH_BYTES = 1 << 20;
  static constexpr std::size_t kMaxOpenFiles = 256;

 private:
  struct File {
    std::string waiting;
    std::unique_ptr<std::ofstream> open;  // kept open between flushes
    bool started = false;
    bool failed = false;
  };

  void write(std::size_t k);

  std::vector<File> files;
  std::size_t waitingBytes = 0;
};
