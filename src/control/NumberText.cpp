#include "control/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Powers of ten up to 1e22, all exact in a double.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;
constexpr int kDigits = 6;

// |value| times 10^(5 - exponent), with one rounding: a product or quotient by an exact power.
double scaleToDigits(double magnitude, int exponent) {
  const int shift = kDigits - 1 - exponent;
  return shift >= 0 ? magnitude * kPowers[shift] : magnitude / kPowers[-shift];
}

char* writeExponent(char* out, int exponent) {
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  if (magnitude >= 100) {
    *out++ = static_cast<char>('0' + magnitude / 100);
    magnitude %= 100;
  }
  *out++ = static_cast<char>('0' + magnitude / 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

// The %g text of `digits` (6 of them, the first not 0) times 10^(exponent - 5). Every digit is
// written whatever is shown of it, and the end put after the last one shown: no call, no loop of
// unknown length.
char* writeDigits(char* out, std::uint32_t digits, int exponent) {
  char text[kDigits];
  int shown = kDigits;
  bool trailing = true;
  for (int i = kDigits - 1; i >= 0; --i) {
    const char digit = static_cast<char>('0' + digits % 10);
    digits /= 10;
    text[i] = digit;
    trailing = trailing && digit == '0' && i > 0;
    if (trailing) shown = i;
  }
  if (exponent < -4 || exponent >= kDigits) {
    out[0] = text[0];
    out[1] = '.';
    for (int i = 1; i < kDigits; ++i) out[i + 1] = text[i];
    return writeExponent(out + (shown > 1 ? shown + 1 : 1), exponent);
  }
  if (exponent < 0) {
    out[0] = '0';
    out[1] = '.';
    out[2] = out[3] = out[4] = '0';
    out += 1 - exponent;  // past "0." and the zeros after it
    for (int i = 0; i < kDigits; ++i) out[i] = text[i];
    return out + shown;
  }
  const int whole = exponent + 1;
  for (int i = 0; i < kDigits; ++i) out[i + (i >= whole ? 1 : 0)] = text[i];
  if (shown <= whole) return out + whole;
  out[whole] = '.';
  return out + shown + 1;
}

// Writes the %g text of a finite nonzero `value` whose decimal exponent keeps the scaling exact
// to one rounding, and returns the end; null when the 6 digits are not certain (the scaled value
// lies too near a rounding tie) or the exponent is out of that range.
char* writeShort(char* out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // 2^binaryExponent <= |value| < 2^(binaryExponent + 1) for a normal number.
  const int binaryExponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  // floor(binaryExponent * log10(2)): floor(log10(|value|)), or one less.
  int exponent = (binaryExponent * 78913) >> 18;
  if (exponent < kDigits - 1 - kMaxExactPower || exponent > kDigits - 1 + kMaxExactPower - 1) {
    return nullptr;
  }
  const double magnitude = std::fabs(value);
  double scaled = scaleToDigits(magnitude, exponent);
  if (scaled >= kPowers[kDigits]) scaled = scaleToDigits(magnitude, ++exponent);
  // The scaled value is within a few 1e-10 of the exact one; nearer a tie, let to_chars decide.
  std::uint32_t digits = static_cast<std::uint32_t>(scaled);
  const double fraction = scaled - digits;
  if (std::fabs(fraction - 0.5) < 1e-6) return nullptr;
  if (fraction > 0.5) ++digits;
  if (digits >= 1000000) {
    digits /= 10;
    ++exponent;
  }
  if (digits < 100000) return nullptr;
  if (bits >> 63) *out++ = '-';
  return writeDigits(out, digits, exponent);
}

}  // namespace

char* writeNumber(char* out, double value) {
  char* end = nullptr;
  if (std::isfinite(value) && value != 0) end = writeShort(out, value);
  if (end != nullptr) return end;
  return std::to_chars(out, out + kLongestNumberText, value, std::chars_format::general, kDigits)
      .ptr;
}

void appendNumber(std::string& text, double value) {
  char written[kLongestNumberText];
  text.append(written, writeNumber(written, value));
}
