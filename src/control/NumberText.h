#pragma once

#include <string>

#include "MicrocosmExport.h"

// Appends `value` as the standard streams write a double by default (printf's "%g": 6
// significant digits, exponent form below 1e-4 and from 1e6 on, no trailing zeros; "inf",
// "nan"), without their locale and buffer machinery: result files write millions of numbers.
MICROCOSM_EXPORT void appendNumber(std::string& text, double value);

// The longest text: "-1.23457e-308".
constexpr int kLongestNumberText = 13;
// Writes the same text at `out` and returns its end.
MICROCOSM_EXPORT char* writeNumber(char* out, double value);
