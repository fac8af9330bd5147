#include "control/StreamRedirection.h"

StreamRedirection::StreamRedirection(const std::string& outputFile, const std::string& errorFile,
                                     bool append)
    : output_(outputFile, append),
      error_(errorFile, append),
      previousOutput_(std::cout.rdbuf()),
      previousError_(std::cerr.rdbuf()),
      previousOutputState_(std::cout.rdstate()),
      previousErrorState_(std::cerr.rdstate()) {
  std::cout.rdbuf(&output_);
  std::cerr.rdbuf(&error_);
  // A file that cannot be opened fails its stream, as a failed std::ofstream would.
  if (!output_.written()) std::cout.setstate(std::ios::badbit);
  if (!error_.written()) std::cerr.setstate(std::ios::badbit);
}

StreamRedirection::~StreamRedirection() {
  output_.flushAll();
  error_.flushAll();
  std::cout.rdbuf(previousOutput_);
  std::cerr.rdbuf(previousError_);
  // Writes into a file that could not be opened leave the stream failed; that must not outlive
  // the run.
  std::cout.clear(previousOutputState_);
  std::cerr.clear(previousErrorState_);
}

void StreamRedirection::flush() {
  output_.flushLines();
  error_.flushLines();
}

bool StreamRedirection::outputWritten() {
  output_.flushAll();
  return output_.written() && !std::cout.fail();
}

bool StreamRedirection::errorWritten() {
  error_.flushAll();
  return error_.written() && !std::cerr.fail();
}
