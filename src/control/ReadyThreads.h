#pragma once

#include <string>

#include "MicrocosmExport.h"

// The threads ready to run on the machine right now, as the kernel counts them (Linux: running
// or waiting for a core), other than this process's own.
class MICROCOSM_EXPORT ReadyThreads {
 public:
  // Of the other processes; -1 where the system does not tell.
  static int ofOtherProcesses();

  // The ready threads of the whole machine in the text of /proc/loadavg ("0.52 0.58 0.59 3/467
  // 12345": 3); -1 for text of another form.
  static int inLoadAverage(const std::string& text);
  // Whether the text of a /proc/<pid>/task/<tid>/stat file gives the state R (running).
  static bool isRunning(const std::string& text);
};
