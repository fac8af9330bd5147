#include "control/ScriptLine.h"

#include "control/RunMessages.h"

#include <iostream>
#include <vector>

#include <boost/algorithm/string.hpp>

ScriptLine::ScriptLine(const std::string& text, bool stripValue) {
  std::vector<std::string> tokens;
  boost::split(tokens, text, boost::is_any_of("="), boost::token_compress_on);
  key = tokens[0];
  boost::to_upper(key);
  boost::trim(key);
  hasValue = tokens.size() > 1;
  if (hasValue) value = tokens[1];
  if (stripValue) boost::trim(value);
}

bool ScriptLine::isStructuralLine(const std::string& text, const std::string& words) {
  return boost::iequals(boost::trim_right_copy(text), words);
}

void ScriptLine::warnNoValue(unsigned int index, const std::string& key) {
  RunMessages::out() << "Warning! Script line " << index << ": " << key
            << " has no value (no '=' on the line; line ignored)" << std::endl;
}

void ScriptLine::warnUnreadable(unsigned int index, const std::string& key,
                                const std::string& value) {
  RunMessages::out() << "Warning! Script line " << index << ": cannot read a value for " << key
            << " from \"" << value << "\" (ignored)" << std::endl;
}
