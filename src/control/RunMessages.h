#pragma once

#include <ostream>

#include "MicrocosmExport.h"

// Where the library's messages (log lines, warnings, event echoes) go: the stream a run bound
// for its duration, else the process's standard error stream. A run handed its own message
// stream or folder binds it, so that the process's std::cerr is never captured; the runner and
// the Java boundary bind nothing and redirect std::cerr into log.txt instead. Process-wide, like
// the run it serves: one run at a time per process.
class MICROCOSM_EXPORT RunMessages {
 public:
  static std::ostream& out();

  // Binds `stream` for its lifetime and gives the previous binding back after.
  class MICROCOSM_EXPORT Binding {
   public:
    explicit Binding(std::ostream& stream);
    ~Binding();
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

   private:
    std::ostream* previous_;
  };

 private:
  static std::ostream*& bound();
};
