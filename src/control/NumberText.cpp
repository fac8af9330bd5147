#include "control/NumberText.h"

#include <charconv>

void appendNumber(std::string& text, double value) {
  char digits[32];  // "-1.23457e-308" is the longest
  const std::to_chars_result written =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6);
  text.append(digits, written.ptr);
}
