#include "control/ScriptLine.h"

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
