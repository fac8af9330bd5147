#include "ScriptRun.h"

#include <signal.h>

#include <clocale>
#include <csignal>
#include <exception>
#include <iostream>
#include <sstream>

#include "WorkingDirectory.h"
#include "control/Settings.h"
#include "control/SettingsSnapshot.h"

namespace {

// What stops the run in progress (one per process): a signal number, or kStrictStop.
volatile std::sig_atomic_t stopRequest = 0;
constexpr std::sig_atomic_t kStrictStop = -1;

extern "C" void onInterrupt(int signal) { stopRequest = signal; }

}  // namespace

std::mutex& ScriptRun::processLock() {
  static std::mutex lock;
  return lock;
}

void ScriptRun::execute() {
  // Scripts are read with the C library's number conversion, which follows the numeric locale.
  const char* current = std::setlocale(LC_NUMERIC, nullptr);
  const std::string previousLocale = current != nullptr ? current : "C";
  std::setlocale(LC_NUMERIC, "C");
  stopRequest = 0;
  try {
    runWithInterruptHandler();
  } catch (const std::exception& failure) {
    error_ = failure.what();
  } catch (...) {
    error_ = "unknown error";
  }
  std::setlocale(LC_NUMERIC, previousLocale.c_str());
  if (stopRequest != 0) stop_ = stopRequest == kStrictStop ? Stop::kStrict : Stop::kInterrupt;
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

void ScriptRun::runScript() {
  const WorkingDirectory inWorkdir(request_.workdir);
  prepareParameters();
  processor_ = constructQuietly();
  processor_->setInterruptFlag(&stopRequest);
  if (request_.scriptFile) {
    processor_->processFileScript(*request_.scriptFile);
  } else {
    processor_->processScript(request_.lines);
  }
}

// Built in the working directory, where it looks for plug-ins. The plug-in scan's messages reach
// the standard error stream; the processor's construction line is left out.
std::unique_ptr<RecordingProcessor> ScriptRun::constructQuietly() const {
  std::ostringstream messages;
  std::streambuf* previous = std::cerr.rdbuf(messages.rdbuf());
  std::unique_ptr<RecordingProcessor> processor;
  try {
    processor = std::make_unique<RecordingProcessor>(
        request_.seed, request_.strict ? &stopRequest : nullptr, kStrictStop);
  } catch (...) {
    std::cerr.rdbuf(previous);
    throw;
  }
  std::cerr.rdbuf(previous);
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
