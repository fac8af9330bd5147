#include "ScriptRun.h"

#include <exception>
#include <iostream>
#include <sstream>

#include "InterruptScope.h"
#include "control/RunLog.h"
#include "control/Settings.h"
#include "control/SettingsSnapshot.h"

std::mutex& ScriptRun::processLock() {
  static std::mutex lock;
  return lock;
}

void ScriptRun::execute() {
  const InterruptScope interrupts(request_.stopOnInterrupt);
  try {
    runScript();
  } catch (const std::exception& failure) {
    error_ = failure.what();
  } catch (...) {
    error_ = "unknown error";
  }
  interruptRequested_ = InterruptScope::requested();
}

std::string ScriptRun::status() const {
  const bool failed = processor_ == nullptr || !error_.empty();
  return RunReport::statusText(failed ? RunReport::Outcome::kFailed
                                      : processor_->getReport().outcome);
}

// The run writes into its folder and binds its messages to log.txt there: the process's working
// directory, standard streams and locale stay as they are.
void ScriptRun::runScript() {
  prepareParameters();
  processor_ = constructQuietly();
  processor_->setInterruptFlag(&InterruptScope::flag());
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
