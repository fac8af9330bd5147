/*
 * Runs WallDuration::parse over a table of texts, one test per text, checking the seconds of each
 * accepted text and that each refused text gives no value. The accepted cases reach exactly
 * kMaxSeconds (3153600000, also written 876000h). The refused ones include one past that limit,
 * units out of order or repeated, a count without its unit, signs, fractions, spaces, uppercase
 * units, unknown units and zero.
 */
#include "WallDuration.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct DurationCase {
  const char* text;
  long long seconds;  // 0: refused
};

// Lets gtest name a failing case by its quoted text instead of dumping the struct's bytes.
void PrintTo(const DurationCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class WallDurationForms : public testing::TestWithParam<DurationCase> {};

TEST_P(WallDurationForms, AcceptsOnlyUnambiguousForms) {
  const std::optional<std::chrono::seconds> parsed = WallDuration::parse(GetParam().text);
  if (GetParam().seconds == 0) {
    EXPECT_FALSE(parsed) << parsed->count();
  } else {
    // Assert, not expect, so an empty result ends the test before it is dereferenced on the next
    // line.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->count(), GetParam().seconds);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, WallDurationForms,
    testing::Values(DurationCase{"5400", 5400}, DurationCase{"5400s", 5400},
                    DurationCase{"90m", 5400}, DurationCase{"1h30m", 5400},
                    DurationCase{"2h", 7200}, DurationCase{"1h30m15s", 5415},
                    DurationCase{"1h15s", 3615}, DurationCase{"3153600000", 3153600000},
                    DurationCase{"876000h", 3153600000}));

INSTANTIATE_TEST_SUITE_P(
    Refused, WallDurationForms,
    testing::Values(DurationCase{"1h30", 0}, DurationCase{"30m1h", 0}, DurationCase{"1.5h", 0},
                    DurationCase{"-5", 0}, DurationCase{"1h1h", 0}, DurationCase{"", 0},
                    DurationCase{"h", 0}, DurationCase{"0", 0}, DurationCase{"0s", 0},
                    DurationCase{"3x", 0}, DurationCase{"5m-1s", 0}, DurationCase{"1s1m", 0},
                    DurationCase{"1H", 0}, DurationCase{" 90m", 0}, DurationCase{"90m ", 0},
                    DurationCase{"876001h", 0}, DurationCase{"3153600001", 0}, DurationCase{"99999999999h", 0},
                    DurationCase{"99999999999999999999999", 0}));

}  // namespace
