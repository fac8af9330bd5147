#include "ResumedRun.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "control/MiraProcessorTextOut.h"
#include "control/RunLog.h"
#include "control/Settings.h"

namespace {

std::string checkpointBytes(const std::filesystem::path& folder) {
  std::ifstream in(folder / MiraProcessorTextOut::kCheckpointFile, std::ios::binary);
  if (!in) throw CheckpointError("there is no checkpoint.mcp to go on from");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes into `folder` and looks for plug-ins there; the construction line stays off the
// standard error stream, the plug-in scan's messages reach it.
std::unique_ptr<MiraProcessorTextOut> quietProcessor(const std::filesystem::path& folder) {
  std::ostringstream messages;
  std::unique_ptr<MiraProcessorTextOut> processor;
  {
    std::vector<std::string> constructionProblems;
    const RunLog::Binding binding(constructionProblems, messages);
    processor = std::make_unique<MiraProcessorTextOut>(nullptr, nullptr, nullptr, folder);
  }
  std::istringstream lines(messages.str());
  for (std::string line; std::getline(lines, line);) {
    if (line != "CONSTR") std::cerr << line << '\n';
  }
  return processor;
}

}  // namespace

// The process's working directory, standard streams and locale stay as they are.
std::string resumeRun(const std::string& folder, std::optional<int> threads) {
  const std::filesystem::path where(folder);
  const std::string bytes = checkpointBytes(where);
  const std::string script = MiraProcessor::checkpointScriptPath(bytes);
  if (!std::filesystem::is_regular_file(script)) {
    throw CheckpointError("the script " + script + " it was taken of is missing");
  }
  if (threads) numberOfCores = *threads;
  std::unique_ptr<MiraProcessorTextOut> processor = quietProcessor(where);
  try {
    processor->resumeFileScript(script, bytes);
  } catch (const CheckpointError&) {
    throw;
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return "";
}
