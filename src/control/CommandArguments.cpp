/*
 * Splits a command line's value into upper-cased, trimmed key/value pieces once, at construction,
 * and answers later lookups by key over those pieces in their written order, while split works on
 * the value as written. Refusals go through refuse, which warns once and keeps only the first
 * reason, so a command that fails several reads reports a single cause.
 */
#include "control/CommandArguments.h"
#include "control/RunLog.h"


#include <algorithm>

#include "control/AsciiText.h"

CommandArguments::CommandArguments(const char* command, unsigned int line, std::string value)
    : command_(command), line_(line), value_(std::move(value)) {
  // Upper-casing here makes key matches exact: "pop: 2" becomes the piece ("POP", "2"), which
  // values({"POP"}) finds.
  std::string text = AsciiText::upperCased(AsciiText::trimmed(value_));
  const std::vector<std::string> parts = AsciiText::split(text, ";");
  for (const std::string& part : parts) {
    const std::size_t colon = part.find(':');
    const std::string key = AsciiText::trimmed(part.substr(0, colon));
    pieces_.emplace_back(
        key, colon == std::string::npos ? key : AsciiText::trimmed(part.substr(colon + 1)));
  }
}

std::vector<std::string> CommandArguments::split(const char* separators) const {
  const std::vector<std::string> parts = AsciiText::split(value_, separators);
  return parts;
}

std::vector<std::string> CommandArguments::values(std::initializer_list<const char*> keys) const {
  std::vector<std::string> found;
  for (const auto& [key, value] : pieces_) {
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) found.push_back(value);
  }
  return found;
}

std::string CommandArguments::last(const char* key) const {
  const std::vector<std::string> found = values({key});
  return found.empty() ? std::string() : found.back();
}

void CommandArguments::requirePresent(std::initializer_list<const char*> keys) {
  // Only the first key is named in the message, so callers must pass at least one key.
  if (values(keys).empty()) refuse("no " + std::string(*keys.begin()) + " given");
}

void CommandArguments::warn(const std::string& text) const {
  RunLog::warn("Warning! Script line ", line_, ": ", command_, ": ", text);
}

void CommandArguments::refuse(const std::string& reason) {
  if (refused_) return;
  warn(reason + " (command ignored)");
  refusal_ = reason;
  refused_ = true;
}

std::string CommandArguments::trimmed(const std::string& text) { return AsciiText::trimmed(text); }
