#include "control/StreamRedirection.h"

StreamRedirection::StreamRedirection(const std::string& outputFile, const std::string& errorFile,
                                     bool append)
    : output_(outputFile, append ? std::ios::app : std::ios::trunc),
      error_(errorFile, append ? std::ios::app : std::ios::trunc),
      previousOutput_(std::cout.rdbuf()),
      previousError_(std::cerr.rdbuf()),
      previousOutputState_(std::cout.rdstate()),
      previousErrorState_(std::cerr.rdstate()) {
  std::cout.rdbuf(output_.rdbuf());
  std::cerr.rdbuf(error_.rdbuf());
}

StreamRedirection::~StreamRedirection() {
  std::cout.flush();
  std::cerr.flush();
  std::cout.rdbuf(previousOutput_);
  std::cerr.rdbuf(previousError_);
  // Writes into a file that could not be opened leave the stream failed; that must not outlive
  // the run.
  std::cout.clear(previousOutputState_);
  std::cerr.clear(previousErrorState_);
}

bool StreamRedirection::outputWritten() {
  std::cout.flush();
  return output_.is_open() && !std::cout.fail() && !output_.fail();
}

bool StreamRedirection::errorWritten() {
  std::cerr.flush();
  return error_.is_open() && !std::cerr.fail() && !error_.fail();
}
