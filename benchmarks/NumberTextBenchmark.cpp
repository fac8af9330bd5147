// The %g text of the numbers result files hold: appendNumber against std::to_chars, against
// to_chars behind a cache of recent texts by bits (how appendNumber wrote numbers before) and
// against snprintf("%g"), on allele shares that change at every iteration (floats widened to
// double, no two alike) and on population sizes.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "control/NumberText.h"

namespace {

// There are 65536 numbers per list; items processed are iterations times this count.
constexpr int kNumbers = 1 << 16;

std::vector<double> shares() {
  // The fixed seed makes every run format the same floats in [1e-6, 0.3), widened to double on
  // assignment.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<float> share(1e-6f, 0.3f);
  std::vector<double> values(kNumbers);
  for (double& value : values) value = share(random);
  return values;
}

std::vector<double> sizes() {
  std::mt19937_64 random(8);
  std::uniform_real_distribution<double> exponent(0.0, 11.0);
  std::vector<double> values(kNumbers);
  // Raising 10 to a uniform exponent in [0, 11) spreads sizes from 1 to just under 1e11 evenly
  // over the magnitudes.
  for (double& value : values) value = std::pow(10.0, exponent(random));
  return values;
}

template <typename Append>
void writeAll(benchmark::State& state, const std::vector<double>& values, Append append) {
  std::string text;
  for (auto _ : state) {
    // The same string is cleared and refilled in each iteration; DoNotOptimize on its data keeps
    // the appends from being optimised away.
    text.clear();
    for (double value : values) append(text, value);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(values.size()));
}

void viaAppendNumber(std::string& text, double value) { appendNumber(text, value); }

void viaToChars(std::string& text, double value) {
  char buffer[24];
  // general with precision 6 gives the same text as %g. The result has no terminating null, so the
  // range up to written.ptr is appended.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                     std::chars_format::general, 6);
  text.append(buffer, written.ptr);
}

// The former appendNumber: to_chars, with the texts of 4096 recent numbers kept by their bits.
void viaCachedToChars(std::string& text, double value) {
  struct CachedText {
    std::uint64_t bits = 0;
    std::uint8_t length = 0;
    // 15 chars hold the longest 6-digit %g text of a double, such as -1.23457e-308 (13 chars).
    char text[15];
  };
  // The cache is static, so it persists across iterations and across both lists. 65536 values
  // share its 4096 slots, about 16 per slot, so a slot is usually rewritten before its value comes
  // round again.
  static std::vector<CachedText> cache(4096);
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // The product's top 12 bits pick one of the 4096 slots. Length 0 marks a slot never filled,
  // since every text has at least one character, so a value whose bits are all 0 still misses on a
  // fresh slot.
  CachedText& slot = cache[(bits * 0x9E3779B97F4A7C15ull) >> 52];
  if (slot.length == 0 || slot.bits != bits) {
    const auto written = std::to_chars(slot.text, slot.text + sizeof slot.text, value,
                                       std::chars_format::general, 6);
    slot.bits = bits;
    slot.length = static_cast<std::uint8_t>(written.ptr - slot.text);
  }
  text.append(slot.text, slot.length);
}

void viaSnprintf(std::string& text, double value) {
  char buffer[24];
  // snprintf returns the length written, not counting the null, and that becomes the append
  // length.
  text.append(buffer, static_cast<std::size_t>(std::snprintf(buffer, sizeof buffer, "%g", value)));
}

void BM_NumberText(benchmark::State& state, bool shareValues, int method) {
  // Both lists are built once, on the first call, and shared by all eight registrations below.
  static const std::vector<double> shareList = shares();
  static const std::vector<double> sizeList = sizes();
  const std::vector<double>& values = shareValues ? shareList : sizeList;
  if (method == 0) writeAll(state, values, viaAppendNumber);
  if (method == 1) writeAll(state, values, viaToChars);
  if (method == 2) writeAll(state, values, viaSnprintf);
  if (method == 3) writeAll(state, values, viaCachedToChars);
}

BENCHMARK_CAPTURE(BM_NumberText, shares/appendNumber, true, 0);
BENCHMARK_CAPTURE(BM_NumberText, shares/to_chars, true, 1);
BENCHMARK_CAPTURE(BM_NumberText, shares/snprintf, true, 2);
BENCHMARK_CAPTURE(BM_NumberText, shares/cached_to_chars, true, 3);
BENCHMARK_CAPTURE(BM_NumberText, sizes/appendNumber, false, 0);
BENCHMARK_CAPTURE(BM_NumberText, sizes/to_chars, false, 1);
BENCHMARK_CAPTURE(BM_NumberText, sizes/snprintf, false, 2);
BENCHMARK_CAPTURE(BM_NumberText, sizes/cached_to_chars, false, 3);

}  // namespace
