#include "control/CommandArguments.h"
#include "control/RunLog.h"


#include <algorithm>

#include <boost/algorithm/string.hpp>

CommandArguments::CommandArguments(const char* command, unsigned int line, std::string value)
    : command_(command), line_(line), value_(std::move(value)) {
  std::string text = boost::to_upper_copy(boost::trim_copy(value_));
  std::vector<std::string> parts;
  boost::split(parts, text, boost::is_any_of(";"), boost::token_compress_on);
  for (const std::string& part : parts) {
    const std::size_t colon = part.find(':');
    const std::string key = boost::trim_copy(part.substr(0, colon));
    pieces_.emplace_back(key,
                         colon == std::string::npos ? key : boost::trim_copy(part.substr(colon + 1)));
  }
}

std::vector<std::string> CommandArguments::split(const char* separators) const {
  std::vector<std::string> parts;
  boost::split(parts, value_, boost::is_any_of(separators), boost::token_compress_on);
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

std::string CommandArguments::trimmed(const std::string& text) { return boost::trim_copy(text); }
