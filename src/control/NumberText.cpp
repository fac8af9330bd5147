#include "control/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

// Digits are assembled as the bytes of an integer, the first character in the lowest byte.
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "NumberText assumes a little-endian target"
#endif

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

// The six digits of `digits` (100000 to 999999) as characters, the first in the lowest byte,
// built in a register: text assembled byte by byte and read back whole would stall on the
// store buffer.
std::uint64_t digitCharacters(std::uint32_t digits) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const auto pair = [](std::uint32_t twoDigits) {
    std::uint16_t characters;
    std::memcpy(&characters, &kPairs[2 * twoDigits], sizeof characters);
    return static_cast<std::uint64_t>(characters);
  };
  const std::uint32_t low = digits % 10000;
  return pair(digits / 10000) | pair(low / 100) << 16 | pair(low % 100) << 32;
}

// How many of the six digits %g shows: trailing zeros are dropped, the first digit is not 0.
int shownDigits(std::uint64_t characters) {
  const std::uint64_t values = characters - 0x303030303030u;
  return 6 - __builtin_clzll(values << 16) / 8;
}

// Writes the low `Bytes` bytes of `characters` at `out`, the first character first.
template <std::size_t Bytes>
void store(char* out, std::uint64_t characters) {
  std::memcpy(out, &characters, Bytes);
}

// The %g text of `digits` (6 of them, the first not 0) times 10^(exponent - 5). All six digits are
// stored at once and the end put after the last one shown; nothing is written beyond
// kLongestNumberText bytes from the sign.
char* writeDigits(char* out, std::uint32_t digits, int exponent) {
  const std::uint64_t text = digitCharacters(digits);
  const int shown = shownDigits(text);
  if (exponent < -4 || exponent >= kDigits) {
    out[0] = static_cast<char>(text);
    out[1] = '.';
    store<5>(out + 2, text >> 8);
    return writeExponent(out + (shown > 1 ? shown + 1 : 1), exponent);
  }
  if (exponent < 0) {
    store<5>(out, 0x303030302e30u);  // "0.000"
    out += 1 - exponent;             // past "0." and the zeros after it
    store<kDigits>(out, text);
    return out + shown;
  }
  const int whole = exponent + 1;
  store<kDigits>(out, text);
  if (shown <= whole) return out + whole;
  out[whole] = '.';
  store<kDigits - 1>(out + whole + 1, text >> (8 * whole));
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
  // Both scalings, one chosen without a branch: which one is right is a coin toss for numbers
  // spread over their decade, and a mispredicted jump costs more than a multiplication.
  const double scaledBelow = scaleToDigits(magnitude, exponent);
  const double scaledAbove = scaleToDigits(magnitude, exponent + 1);
  const bool above = scaledBelow >= kPowers[kDigits];
  const double scaled = above ? scaledAbove : scaledBelow;
  exponent += above;
  // The scaled value is within a few 1e-10 of the exact one; nearer a tie, let to_chars decide.
  std::uint32_t digits = static_cast<std::uint32_t>(scaled);
  const double fraction = scaled - digits;
  if (std::fabs(fraction - 0.5) < 1e-6) return nullptr;
  digits += fraction > 0.5;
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
