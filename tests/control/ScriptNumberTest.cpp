/*
 * Checks the ScriptNumber readers against a table of texts. Each text goes through readFloat,
 * readDouble and readInt, and each reader must either succeed with the table's value or fail and
 * leave its target as it was. A separate test covers readUnsigned at and just past the unsigned
 * limit. It also covers isNonFinite, which must tell infinite or NaN texts apart from texts that
 * are simply not numbers.
 */
#include "control/ScriptNumber.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

// What each reader makes of a text: the value, or nothing (unreadable, value untouched).
struct NumberCase {
  const char* text;
  // One flag serves both readFloat and readDouble, so no case in the table may be readable by one
  // of them and not the other.
  bool asFloat;
  double floatValue;
  bool asInt;
  int intValue;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ScriptNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ScriptNumbers, AreWholeNumbersOfTheirType) {
  const NumberCase& c = GetParam();
  // -7 is a sentinel that no case expects to read, so a failed read that still wrote its target
  // shows up in the checks below.
  float f = -7;
  double d = -7;
  int i = -7;
  EXPECT_EQ(ScriptNumber::readFloat(c.text, f), c.asFloat);
  EXPECT_EQ(ScriptNumber::readDouble(c.text, d), c.asFloat);
  EXPECT_EQ(ScriptNumber::readInt(c.text, i), c.asInt);
  EXPECT_FLOAT_EQ(f, c.asFloat ? static_cast<float>(c.floatValue) : -7.0f);
  EXPECT_DOUBLE_EQ(d, c.asFloat ? c.floatValue : -7.0);
  EXPECT_EQ(i, c.asInt ? c.intValue : -7);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScriptNumbers,
    ::testing::Values(NumberCase{"12", true, 12, true, 12}, NumberCase{"  -3 \t", true, -3, true, -3},
                      NumberCase{"2.5", true, 2.5, false, 0}, NumberCase{"1e3", true, 1000, false, 0},
                      NumberCase{"+0.25", true, 0.25, false, 0},
                      NumberCase{"1e6x", false, 0, false, 0}, NumberCase{"0,1", false, 0, false, 0},
                      NumberCase{"7 iterations", false, 0, false, 0},
                      NumberCase{"", false, 0, false, 0}, NumberCase{" ", false, 0, false, 0},
                      NumberCase{"abc", false, 0, false, 0}, NumberCase{"nan", false, 0, false, 0},
                      NumberCase{"inf", false, 0, false, 0},
                      NumberCase{"1e400", false, 0, false, 0},
                      NumberCase{"99999999999", true, 99999999999.0, false, 0}));

TEST(ScriptNumber, UnsignedRefusesNegativesAndOverflowAndSaysWhatIsNotFinite) {
  unsigned int u = 9;
  EXPECT_TRUE(ScriptNumber::readUnsigned(" 4294967295 ", u));
  EXPECT_EQ(u, 4294967295u);
  EXPECT_FALSE(ScriptNumber::readUnsigned("-4", u));
  // The refused 4294967296 must leave u at the value from the successful read above, which the
  // next check confirms.
  EXPECT_FALSE(ScriptNumber::readUnsigned("4294967296", u));
  EXPECT_EQ(u, 4294967295u);
  EXPECT_TRUE(ScriptNumber::isNonFinite("inf"));
  EXPECT_TRUE(ScriptNumber::isNonFinite(" nan"));
  EXPECT_TRUE(ScriptNumber::isNonFinite("1e400"));
  EXPECT_FALSE(ScriptNumber::isNonFinite("1e30"));
  EXPECT_FALSE(ScriptNumber::isNonFinite("x"));
}

}  // namespace
