#include "ResumedRun.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "InterruptScope.h"
#include "control/MiraProcessorTextOut.h"
#include "control/RunLog.h"
#include "control/RunManifest.h"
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

// Runs the rest of the script; a failure is the run's error, a refused checkpoint the caller's.
std::string goOn(MiraProcessorTextOut& processor, const std::string& script,
                 const std::string& bytes, MiraProcessorTextOut::Continuation continuation) {
  try {
    processor.resumeFileScript(script, bytes, continuation);
  } catch (const CheckpointError&) {
    throw;
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return "unknown error";
  }
  return "";
}

}  // namespace

// The process's working directory, standard streams and locale stay as they are.
ResumedRun resumeRun(const ResumeRequest& request) {
  const std::filesystem::path where(request.folder);
  const std::string bytes = checkpointBytes(where);
  const std::string script = MiraProcessor::checkpointScriptPath(bytes);
  if (!std::filesystem::is_regular_file(script)) {
    throw CheckpointError("the script " + script + " it was taken of is missing");
  }
  if (request.threads) numberOfCores = *request.threads;
  std::unique_ptr<MiraProcessorTextOut> processor = quietProcessor(where);
  RunManifest manifest(script, RunManifest::optionsOf(*processor));
  manifest.start();
  ResumedRun resumed;
  {
    const InterruptScope interrupts(request.stopOnInterrupt);
    processor->setInterruptFlag(&InterruptScope::flag());
    MiraProcessorTextOut::Continuation continuation;
    continuation.strict = request.strict;
    // Accepted, the run is going again: run.json says so, as the runner's does.
    continuation.accepted = [&manifest, &processor, &where] {
      manifest.restart(*processor, (where / "run.json").string());
    };
    resumed.error = goOn(*processor, script, bytes, continuation);
    resumed.interruptRequested = InterruptScope::requested();
  }
  manifest.finish(*processor);
  const RunReport& report = processor->getReport();
  resumed.status = RunReport::statusText(report.outcome);
  resumed.reason = report.describe();
  resumed.problems = report.problems;
  resumed.unwritableFiles = report.unwritableFiles;
  if (!manifest.write((where / "run.json").string())) resumed.unwritableFiles.push_back("run.json");
  return resumed;
}
