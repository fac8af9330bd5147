#include "ResumedRun.h"

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "WorkingDirectory.h"
#include "control/MiraProcessorTextOut.h"
#include "control/Settings.h"

namespace {

std::string checkpointBytes() {
  std::ifstream in(MiraProcessorTextOut::kCheckpointFile, std::ios::binary);
  if (!in) throw CheckpointError("there is no checkpoint.mcp to go on from");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The construction line of the processor stays off the standard error stream.
std::unique_ptr<MiraProcessorTextOut> quietProcessor() {
  std::ostringstream messages;
  std::streambuf* previous = std::cerr.rdbuf(messages.rdbuf());
  auto processor = std::make_unique<MiraProcessorTextOut>(nullptr, nullptr, nullptr);
  std::cerr.rdbuf(previous);
  return processor;
}

std::string resumeInFolder(std::optional<int> threads) {
  const std::string bytes = checkpointBytes();
  const std::string script = MiraProcessor::checkpointScriptPath(bytes);
  if (!std::filesystem::is_regular_file(script)) {
    throw CheckpointError("the script " + script + " it was taken of is missing");
  }
  if (threads) numberOfCores = *threads;
  std::unique_ptr<MiraProcessorTextOut> processor = quietProcessor();
  try {
    processor->resumeFileScript(script, bytes);
  } catch (const CheckpointError&) {
    throw;
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return "";
}

}  // namespace

std::string resumeRun(const std::string& folder, std::optional<int> threads) {
  // Commands are read with the C library's number conversion, which follows the numeric locale.
  const char* current = std::setlocale(LC_NUMERIC, nullptr);
  const std::string previousLocale = current != nullptr ? current : "C";
  std::setlocale(LC_NUMERIC, "C");
  try {
    const WorkingDirectory inFolder(folder);
    const std::string error = resumeInFolder(threads);
    std::setlocale(LC_NUMERIC, previousLocale.c_str());
    return error;
  } catch (...) {
    std::setlocale(LC_NUMERIC, previousLocale.c_str());
    throw;
  }
}
