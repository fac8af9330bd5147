#include "control/ScriptNumber.h"

#include <cerrno>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdlib>
#if !defined(_WIN32)
#include <locale.h>
#endif

namespace {

// Scripts write numbers with a decimal point whatever the process's locale, which the library
// leaves alone: the conversions use the C locale of their own.
#if defined(_WIN32)
float toFloat(const char* s, char** e) { return std::strtof(s, e); }
double toDouble(const char* s, char** e) { return std::strtod(s, e); }
#else
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}
float toFloat(const char* s, char** e) { return strtof_l(s, e, cLocale()); }
double toDouble(const char* s, char** e) { return strtod_l(s, e, cLocale()); }
#endif

// Only white space may follow the number.
bool endsAfterNumber(const char* begin, const char* end) {
  if (end == begin) return false;
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  return *end == '\0';
}

template <typename Real, typename Convert>
bool readReal(const std::string& text, Real& value, Convert convert) {
  const char* begin = text.c_str();
  char* end = nullptr;
  Real read = convert(begin, &end);
  // An overflow gives an infinity; an underflow gives a tiny but finite value and is kept.
  if (!endsAfterNumber(begin, end) || !std::isfinite(read)) return false;
  value = read;
  return true;
}

}  // namespace

bool ScriptNumber::readFloat(const std::string& text, float& value) {
  return readReal(text, value, toFloat);
}

bool ScriptNumber::readDouble(const std::string& text, double& value) {
  return readReal(text, value, toDouble);
}

bool ScriptNumber::readInt(const std::string& text, int& value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  long read = std::strtol(begin, &end, 10);
  if (!endsAfterNumber(begin, end) || errno == ERANGE || read < INT_MIN || read > INT_MAX) return false;
  value = static_cast<int>(read);
  return true;
}

bool ScriptNumber::readUnsigned(const std::string& text, unsigned int& value) {
  long long read = 0;
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  read = std::strtoll(begin, &end, 10);
  if (!endsAfterNumber(begin, end) || errno == ERANGE || read < 0 || read > UINT_MAX) return false;
  value = static_cast<unsigned int>(read);
  return true;
}

bool ScriptNumber::isNonFinite(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double read = toDouble(begin, &end);
  return end != begin && !std::isfinite(read);
}
