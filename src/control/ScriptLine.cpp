#include "control/ScriptLine.h"
#include "control/RunLog.h"

#include <string>

#include "control/AsciiText.h"

// The line is searched for '=' twice at most, however long it is; a value that holds a further
// '=' is kept whole and marked, so that its reader can refuse it.
ScriptLine::ScriptLine(const std::string& text, bool stripValue) {
  const std::string::size_type equals = text.find('=');
  key = text.substr(0, equals);
  AsciiText::toUpper(key);
  AsciiText::trim(key);
  hasValue = equals != std::string::npos;
  if (hasValue) {
    const std::string::size_type start = text.find_first_not_of('=', equals);
    if (start != std::string::npos) {
      const std::string::size_type next = text.find('=', start);
      valueHoldsEquals = next != std::string::npos;
      value = valueHoldsEquals ? text.substr(start) : text.substr(start, next - start);
    }
  }
  if (stripValue) AsciiText::trim(value);
}

bool ScriptLine::isStructuralLine(const std::string& text, const std::string& words) {
  const std::size_t end = AsciiText::trimmedEnd(text);
  return end == words.size() && AsciiText::equalIgnoringCase(text, words, end);
}

void ScriptLine::warnNoValue(unsigned int index, const std::string& key) {
  RunLog::warn("Warning! Script line ", index, ": ", key, " has no value (no '=' on the line; line ignored)");
}

void ScriptLine::warnUnreadable(unsigned int index, const std::string& key,
                                const std::string& value) {
  RunLog::warn("Warning! Script line ", index, ": cannot read a value for ", key, " from \"", value, "\" (ignored)");
}
