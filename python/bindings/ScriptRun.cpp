#include "ScriptRun.h"

#include <signal.h>

#include <exception>
#include <iostream>
#include <sstream>

#include "control/RunLog.h"
#include "control/Settings.h"
#include "control/SettingsSnapshot.h"

namespace {

// The signal that asked the run in progress to stop (one run per process), or 0.
MiraProcessor::InterruptFlag stopRequest{0};

extern "C" void onInterrupt(int signal) { stopRequest.store(signal); }

}  // namespace

std::mutex& ScriptRun::processLock() {
  static std::mutex lock;
  return lock;
}

void ScriptRun::execute() {
  stopRequest.store(0);
  try {
    runWithInterruptHandler();
  } catch (const std::exception& failure) {
    error_ = failure.what();
  } catch (...) {
    error_ = "unknown error";
  }
  if (processor_ != nullptr &&
      processor_->getReport().outcome == RunReport::Outcome::kStoppedOnWarning) {
    stop_ = Stop::kStrict;
  } else if (stopRequest.load() != 0) {
    stop_ = Stop::kInterrupt;
  }
}

// Python's own handler only notes a SIGINT for the interpreter, which waits for the run: while
// the run goes on, SIGINT asks the run itself to stop.
void ScriptRun::runWithInterruptHandler() {
  if (!request_.stopOnInterrupt) return runScript();
  struct sigaction interrupt {}, previous {};
  interrupt.sa_handler = onInterrupt;
  sigemptyset(&interrupt.sa_mask);
  sigaction(SIGINT, &interrupt, &previous);
  try {
    runScript();
  } catch (...) {
    sigaction(SIGINT, &previous, nullptr);
    throw;
  }
  sigaction(SIGINT, &previous, nullptr);
}

// The run writes into its folder and binds its messages to log.txt there: the process's working
// directory, standard streams and locale stay as they are.
void ScriptRun::runScript() {
  prepareParameters();
  processor_ = constructQuietly();
  processor_->setInterruptFlag(&stopRequest);
  processor_->setStopOnWarning(request_.strict);
  if (request_.scriptFile) {
    processor_->processFileScript(*request_.scriptFile);
  } else {
    processor_->processScript(request_.lines);
  }
}

// Looks for plug-ins in the run's folder. The plug-in scan's messages reach the standard error
// stream; the processor's construction line is left out.
std::unique_ptr<RecordingProcessor> ScriptRun::constructQuietly() const {
  std::ostringstream messages;
  std::unique_ptr<RecordingProcessor> processor;
  {
    std::vector<std::string> constructionProblems;
    const RunLog::Binding binding(constructionProblems, messages);
    processor = std::make_unique<RecordingProcessor>(request_.seed, request_.workdir);
  }
  std::istringstream lines(messages.str());
  for (std::string line; std::getline(lines, line);) {
    if (line != "CONSTR") std::cerr << line << '\n';
  }
  return processor;
}

// The substrate lines of earlier runs are a record, not a parameter: the run's dump.substr.txt
// holds its own lines only, whether or not it inherits the parameters.
void ScriptRun::prepareParameters() const {
  if (request_.inheritSettings) {
    Settings::DUMP.clear();
    Settings::DUMP_SUBSTR.clear();
  } else {
    SettingsSnapshot::restoreDefaults();
  }
  if (request_.threads) numberOfCores = *request_.threads;
}
