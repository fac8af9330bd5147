#include "control/NumberText.h"

#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// What glibc's streams write. The Windows C library writes a negative NaN as "nan"; NumberText
// keeps the sign, so that result files are the same on both platforms.
std::string streamed(double value) {
  std::ostringstream text;
  text << value;
#if defined(_WIN32)
  if (std::isnan(value) && std::signbit(value)) return "-" + text.str();
#endif
  return text.str();
}

// printf's "%g", which the result files have always been written with.
std::string printed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string appended(double value) {
  std::string text = "x";
  appendNumber(text, value);
  return text.substr(1);
}

TEST(NumberText, WritesEdgeValuesAsTheStreamsDo) {
  const double limits[] = {std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::lowest(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::max()};
  const struct {
    double value;
    const char* text;
  } table[] = {{0.0, "0"},          {-0.0, "-0"},           {1e-5, "1e-05"},
               {1e+06, "1e+06"},    {123456.5, "123456"},   {123457.5, "123458"},
               {999999.5, "1e+06"}, {0.0001, "0.0001"},     {9.999995e-5, "0.0001"},
               {1e300, "1e+300"},   {-2.5e-7, "-2.5e-07"},  {0.1f, "0.1"},
               {1.0f / 3, "0.333333"}, {250, "250"},     {9.9999995e-5, "0.0001"},
               {9.9999949e-5, "9.99999e-05"},           {-9.9999995e-5, "-0.0001"},
               {0.00012345650000000001, "0.000123457"}, {1.234565, "1.23456"},
               {999999.4, "999999"},  {-999999.6, "-1e+06"}, {1e-17, "1e-17"},
               {1e-18, "1e-18"},      {1.5e27, "1.5e+27"},  {1e28, "1e+28"},
               {100000, "100000"},    {0.00099999949, "0.000999999"}, {12.5, "12.5"}};
  for (const auto& row : table) {
    EXPECT_EQ(appended(row.value), row.text) << row.text;
    EXPECT_EQ(appended(row.value), streamed(row.value)) << row.text;
    EXPECT_EQ(appended(row.value), printed(row.value)) << row.text;
  }
  for (double value : limits) EXPECT_EQ(appended(value), streamed(value)) << streamed(value);
}

// Random bit patterns cover every exponent, sign and NaN payload; rounded floats and numbers
// near the switch to the exponent form cover what the result files hold.
TEST(NumberText, WritesAnyDoubleAsTheStreamsDo) {
  std::mt19937_64 random(20261212);
  std::uniform_real_distribution<double> near(-7.0, 8.0);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    ASSERT_EQ(appended(value), streamed(value)) << bits;
    const double scaled = std::pow(10.0, near(random));
    ASSERT_EQ(appended(scaled), streamed(scaled)) << scaled;
    const double rounded = static_cast<float>(scaled);
    ASSERT_EQ(appended(rounded), streamed(rounded)) << rounded;
  }
}

// Every power of ten in range, its neighbours, and the values halfway between two 6-digit texts
// (ties and their neighbours), of both signs, against printf.
TEST(NumberText, WritesTiesAndPowersOfTenAsPrintfDoes) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  std::mt19937_64 random(20261213);
  std::uniform_int_distribution<int> digits(100000, 999999);
  for (int exponent = -320; exponent <= 308; ++exponent) {
    const double power = std::pow(10.0, exponent);
    for (double value : {power, std::nextafter(power, 0.0), std::nextafter(power, kInfinity)}) {
      ASSERT_EQ(appended(value), printed(value)) << value;
      ASSERT_EQ(appended(-value), printed(-value)) << value;
    }
    for (int i = 0; i < 50; ++i) {
      const double tie = (digits(random) + 0.5) * std::pow(10.0, exponent - 5);
      for (double value : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, kInfinity),
                           static_cast<double>(static_cast<float>(tie))}) {
        ASSERT_EQ(appended(value), printed(value)) << value;
        ASSERT_EQ(appended(-value), printed(-value)) << value;
      }
    }
  }
}

}  // namespace
