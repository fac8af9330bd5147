#include "control/NumberText.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The texts of recently written numbers, by their bits. Result files repeat most numbers from
// one iteration to the next (allele values, the shares of populations that no longer grow), and
// a copy costs far less than a conversion.
struct CachedText {
  std::uint64_t bits = 0;
  std::uint8_t length = 0;  // 0: empty
  char text[15];
};

constexpr int kCacheBits = 12;

CachedText& slotFor(std::uint64_t bits) {
  thread_local std::vector<CachedText> cache(std::size_t{1} << kCacheBits);
  return cache[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kCacheBits)];
}

}  // namespace

void appendNumber(std::string& text, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  CachedText& slot = slotFor(bits);
  if (slot.length == 0 || slot.bits != bits) {
    // "-1.23457e-308" is the longest text.
    const std::to_chars_result written = std::to_chars(
        slot.text, slot.text + sizeof slot.text, value, std::chars_format::general, 6);
    slot.bits = bits;
    slot.length = static_cast<std::uint8_t>(written.ptr - slot.text);
  }
  text.append(slot.text, slot.length);
}
