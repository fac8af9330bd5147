/*
 * Sends every log line through one mutex-guarded writer that appends problem lines to the bound
 * list and writes every line to the bound stream, or to std::cerr when nothing is bound. Binding
 * swaps the process-wide pointers under the same mutex and puts the earlier ones back when it
 * ends, so bindings have to end in the reverse order of their creation. A per-thread scope count
 * lets refuse() write a line without counting it as a problem.
 */
#include "control/RunLog.h"

#include <iostream>
#include <mutex>
#include <sstream>

namespace {

std::mutex lock;
std::vector<std::string>* boundProblems = nullptr;
std::ostream* boundStream = nullptr;
// Counts the live RandomRequests scopes of this thread only; refuse() counts its line as a problem
// only while this is 0.
thread_local int randomRequestScopes = 0;

void write(const std::string& text, bool problem) {
  const std::lock_guard<std::mutex> guard(lock);
  if (problem && boundProblems != nullptr) boundProblems->push_back(text);
  std::ostream& stream = boundStream != nullptr ? *boundStream : std::cerr;
  stream << text << std::endl;
}

}  // namespace

void RunLog::warn(const std::string& text) { write(text, true); }

void RunLog::note(const std::string& text) { write(text, false); }

void RunLog::warnEach(const std::string& lines) {
  if (lines.empty()) return;  // the usual case, every growth step of every population
  std::istringstream stream(lines);
  for (std::string line; std::getline(stream, line);) warn(line);
}

void RunLog::refuse(const std::string& text) { write(text, randomRequestScopes == 0); }

RunLog::RandomRequests::RandomRequests() { ++randomRequestScopes; }

RunLog::RandomRequests::~RandomRequests() { --randomRequestScopes; }

std::ostringstream& RunLog::emptyLine() {
  thread_local std::ostringstream line;
  // Resets the reused thread_local stream: contents, error state, flags, precision, width and
  // fill, so a manipulator from one joined() call never reaches the next.
  line.str(std::string());
  line.clear();
  line.flags(std::ios_base::skipws | std::ios_base::dec);
  line.precision(6);
  line.width(0);
  line.fill(' ');
  return line;
}

RunLog::Binding::Binding(std::vector<std::string>& problems, std::ostream& stream) {
  const std::lock_guard<std::mutex> guard(lock);
  previousProblems_ = boundProblems;
  previousStream_ = boundStream;
  boundProblems = &problems;
  boundStream = &stream;
}

RunLog::Binding::~Binding() {
  const std::lock_guard<std::mutex> guard(lock);
  boundProblems = previousProblems_;
  boundStream = previousStream_;
}
