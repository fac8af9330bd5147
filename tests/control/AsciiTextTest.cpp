#include "control/AsciiText.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Runs of separators count as one; a separator at either end leaves an empty piece there.
TEST(AsciiText, SplitsAtRunsOfSeparators) {
  const struct {
    const char* text;
    const char* separators;
    std::vector<std::string> pieces;
  } cases[] = {
      {"", ",", {""}},
      {",", ",", {"", ""}},
      {",,", ",", {"", ""}},
      {"a", ",", {"a"}},
      {"a,,,b", ",", {"a", "b"}},
      {",a,,b,", ",", {"", "a", "b", ""}},
      {" 1 ; 2:3;", ";:", {" 1 ", " 2", "3", ""}},
      {"a,b", "", {"a,b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(AsciiText::split(c.text, c.separators), c.pieces) << c.text;
}

// The blanks and the case of the C locale: bytes above 127 are neither blank nor cased.
TEST(AsciiText, TrimsBlanksAndFoldsCaseAsTheCLocaleDoes) {
  EXPECT_EQ(AsciiText::trimmed(" \t\n\v\f\rFlow = 0.1\r\n "), "Flow = 0.1");
  EXPECT_EQ(AsciiText::trimmed("\xa0x\x85"), "\xa0x\x85");
  EXPECT_EQ(AsciiText::trimmed(" \t "), "");
  std::string text = "  end pop\t";
  AsciiText::trim(text);
  EXPECT_EQ(text, "end pop");
  EXPECT_EQ(AsciiText::upperCased("allele_values: \xe9z{`@["), "ALLELE_VALUES: \xe9Z{`@[");
  EXPECT_TRUE(AsciiText::startsWithIgnoringCase("Allele_Values: 1", "allele_values"));
  EXPECT_FALSE(AsciiText::startsWithIgnoringCase("allele_value", "allele_values"));
}

}  // namespace
