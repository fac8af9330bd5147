#include "ScriptRun.h"

#include <clocale>
#include <exception>

#include "WorkingDirectory.h"
#include "control/Settings.h"
#include "control/SettingsSnapshot.h"

std::mutex& ScriptRun::processLock() {
  static std::mutex lock;
  return lock;
}

void ScriptRun::execute() {
  // Scripts are read with the C library's number conversion, which follows the numeric locale.
  const char* current = std::setlocale(LC_NUMERIC, nullptr);
  const std::string previousLocale = current != nullptr ? current : "C";
  std::setlocale(LC_NUMERIC, "C");
  try {
    runScript();
  } catch (const std::exception& failure) {
    error_ = failure.what();
  } catch (...) {
    error_ = "unknown error";
  }
  std::setlocale(LC_NUMERIC, previousLocale.c_str());
}

void ScriptRun::runScript() {
  const WorkingDirectory inWorkdir(request_.workdir);
  prepareParameters();
  // Built in the working directory: it looks for plug-ins there.
  processor_ = std::make_unique<RecordingProcessor>(request_.seed);
  if (request_.scriptFile) {
    processor_->processFileScript(*request_.scriptFile);
  } else {
    processor_->processScript(request_.lines);
  }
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
