#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Child processes of the sweep: each in a process group of its own, so that a Ctrl-C on the
// terminal reaches the sweep alone and the sweep ends its children in order. A child is tied to
// the sweep's life: when the sweep dies, however it dies (SIGKILL, the out-of-memory killer, a
// hang-up), the kernel sends the child SIGTERM, on which a runner completes its files and stops.
class ChildProcess {
 public:
  // Starts argv[0] (a path) with standard input from /dev/null and its standard output and
  // error into the two files (appended to when `append`). Throws std::runtime_error when it
  // cannot be started.
  static pid_t start(const std::vector<std::string>& argv, const std::string& outputFile,
                     const std::string& errorFile, bool append = false);
  // Runs a short command to its end and returns what it wrote on both streams.
  static std::string capture(const std::vector<std::string>& argv);
  // "exit status 3", "killed by signal 11 (Segmentation fault)".
  static std::string describe(int waitStatus);
};
