#pragma once

#include <iostream>
#include <string>

#include "control/GrowingFile.h"

// Sends the process's standard output and error streams into two files for its lifetime and
// gives them their previous buffers and states back when it ends, also when an exception ends a
// run. A file that cannot be opened leaves its stream failing: what is written there is lost.
// What the streams take waits in memory until flush() (whole lines) or the end.
class StreamRedirection {
 public:
  // With `append` the files are continued instead of written anew.
  StreamRedirection(const std::string& outputFile, const std::string& errorFile,
                    bool append = false);
  ~StreamRedirection();
  StreamRedirection(const StreamRedirection&) = delete;
  StreamRedirection& operator=(const StreamRedirection&) = delete;
  // Writes the complete lines both files have waiting.
  void flush();
  // What the output file (popSize.txt) holds in memory.
  std::size_t outputWaiting() const { return output_.waitingBytes(); }
  // Writes everything waiting; whether each file took everything written to it so far.
  bool outputWritten();
  bool errorWritten();

 private:
  GrowingFile output_;
  GrowingFile error_;
  std::streambuf* previousOutput_;
  std::streambuf* previousError_;
  std::ios::iostate previousOutputState_;
  std::ios::iostate previousErrorState_;
};
