#include "control/ScriptLine.h"

#include <iostream>
#include <string>

#include <boost/algorithm/string.hpp>

// Only the text up to the second run of '=' is looked at, however long the line.
ScriptLine::ScriptLine(const std::string& text, bool stripValue) {
  const std::string::size_type equals = text.find('=');
  key = text.substr(0, equals);
  boost::to_upper(key);
  boost::trim(key);
  hasValue = equals != std::string::npos;
  if (hasValue) {
    const std::string::size_type start = text.find_first_not_of('=', equals);
    if (start != std::string::npos) value = text.substr(start, text.find('=', start) - start);
  }
  if (stripValue) boost::trim(value);
}

bool ScriptLine::isStructuralLine(const std::string& text, const std::string& words) {
  return boost::iequals(boost::trim_right_copy(text), words);
}

void ScriptLine::warnNoValue(unsigned int index, const std::string& key) {
  std::cerr << "Warning! Script line " << index << ": " << key
            << " has no value (no '=' on the line; line ignored)" << std::endl;
}

void ScriptLine::warnUnreadable(unsigned int index, const std::string& key,
                                const std::string& value) {
  std::cerr << "Warning! Script line " << index << ": cannot read a value for " << key
            << " from \"" << value << "\" (ignored)" << std::endl;
}
