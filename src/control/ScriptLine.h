#pragma once

#include <string>

// One script line split at '=' (consecutive '=' count as one): the key upper-cased and
// stripped, the value after it. A value that holds another '=' ("FLOW = 0.1 = 0.5") is kept
// whole and marked: no part of it may be taken for the value.
class ScriptLine {
 public:
  // Declaration lines strip their value; command lines keep it exactly as written.
  ScriptLine(const std::string& text, bool stripValue);

  // A key starting with '/' (usually "//", possibly after blanks) marks a comment.
  bool isComment() const { return !key.empty() && key[0] == '/'; }

  // True when `text` is the structural line `words` ("DECLARE", "END POP", ...), compared
  // case-insensitively after trailing blanks (and a carriage return) are trimmed.
  static bool isStructuralLine(const std::string& text, const std::string& words);

  // Warnings about the line at `index` of the script; the line or value is then ignored.
  static void warnNoValue(unsigned int index, const std::string& key);
  static void warnUnreadable(unsigned int index, const std::string& key, const std::string& value);

  std::string key;
  std::string value;
  bool hasValue = false;  // false when the line holds no '='
  bool valueHoldsEquals = false;
};
