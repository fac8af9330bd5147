#pragma once

#include <string>

// Numbers in script values, read like sscanf's %g, %lg and %d: leading white space is skipped
// and reading stops at the first character that does not fit ("3.5abc" gives 3.5, "12.7" read
// as an integer gives 12). A value is unreadable when nothing converts, when the number does not
// fit its type (no wrapping, no infinity) or when it is not finite; then `value` is untouched.
class ScriptNumber {
 public:
  static bool readFloat(const std::string& text, float& value);
  static bool readDouble(const std::string& text, double& value);
  static bool readInt(const std::string& text, int& value);
  // %u without its wrap-around: a negative number is unreadable.
  static bool readUnsigned(const std::string& text, unsigned int& value);
  // Whether the text reads as a number that is not finite (nan, inf, or beyond double).
  static bool isNonFinite(const std::string& text);
};
