#include "WallDuration.h"

#include <cctype>
#include <cstddef>

const char* const WallDuration::kForms =
    "whole seconds (5400) or whole counts of h, m and s in that order, each at most once "
    "(5400s, 90m, 1h30m, 2h, 1h30m15s)";

namespace {

constexpr char kUnits[] = "hms";
constexpr long long kUnitSeconds[] = {3600, 60, 1};

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The whole number at `position`, which moves past it; nullopt when there is none or it exceeds
// `limit`.
std::optional<long long> countAt(const std::string& text, std::size_t& position, long long limit) {
  if (position >= text.size() || !isDigit(text[position])) return std::nullopt;
  long long count = 0;
  for (; position < text.size() && isDigit(text[position]); ++position) {
    count = count * 10 + (text[position] - '0');
    if (count > limit) return std::nullopt;
  }
  return count;
}

}  // namespace

std::optional<std::chrono::seconds> WallDuration::parse(const std::string& text) {
  long long total = 0;
  std::size_t position = 0;
  std::size_t nextUnit = 0;
  while (position < text.size()) {
    const std::optional<long long> count = countAt(text, position, kMaxSeconds);
    if (!count) return std::nullopt;
    if (position == text.size()) {
      if (nextUnit != 0) return std::nullopt;  // "1h30": a count without its unit
      total = *count;
      break;
    }
    // Units only move forward: "30m1h" and "1h1h" are refused.
    while (nextUnit < 3 && kUnits[nextUnit] != text[position]) ++nextUnit;
    if (nextUnit == 3) return std::nullopt;
    total += *count * kUnitSeconds[nextUnit++];
    if (total > kMaxSeconds) return std::nullopt;
    ++position;
  }
  if (total <= 0) return std::nullopt;
  return std::chrono::seconds(total);
}
