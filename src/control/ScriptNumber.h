#pragma once

#include <string>

// Numbers in script values, read like sscanf's %g, %lg and %d, except that the whole text must
// be the number: leading and trailing white space is skipped, anything else after the number
// makes it unreadable ("3.5abc", "1e3" as an integer, "0,1"), so that a typo is reported instead
// of being read in part. A value is also unreadable when nothing converts, when the number does
// not fit its type (no wrapping, no infinity) or when it is not finite; then `value` is
// untouched.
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
