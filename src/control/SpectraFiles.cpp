#include "control/SpectraFiles.h"

#include <fstream>
#include <utility>

void SpectraFiles::clear() {
  files.clear();
  waitingBytes = 0;
}

void SpectraFiles::add(std::string line) {
  files.emplace_back();
  append(files.size() - 1, line);
}

void SpectraFiles::append(std::size_t k, const std::string& line) {
  File& file = files.at(k);
  file.waiting += line;
  file.waiting += '\n';
  waitingBytes += line.size() + 1;
  if (waitingBytes >= FLUSH_BYTES) flush();
}

void SpectraFiles::flush() {
  for (std::size_t k = 0; k < files.size(); ++k) {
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

void SpectraFiles::continueFiles(std::size_t count) {
  clear();
  files.resize(count);
  for (File& file : files) file.started = true;
}

std::string SpectraFiles::nameOf(std::size_t k) { return "spectra.pop" + std::to_string(k) + ".txt"; }

void SpectraFiles::write(std::size_t k) {
  File& file = files[k];
  const std::ios::openmode mode = file.started ? std::ios::app : std::ios::trunc;
  if (!file.open && k < kMaxOpenFiles) file.open = std::make_unique<std::ofstream>(nameOf(k), mode);
  std::ofstream once;
  if (!file.open) once.open(nameOf(k), mode);
  std::ofstream& out = file.open ? *file.open : once;
  out << file.waiting;
  out.flush();
  if (!out) file.failed = true;
  file.started = true;
  // Lines that could not be written are lost, as they would be in a file that cannot be opened.
  std::string().swap(file.waiting);
}
