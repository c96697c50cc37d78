#include "text/digits.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "text/regex.h"

namespace corvane {
namespace {

TEST(DigitsTest, ReadsDecimalDigitsOfEveryScript) {
  constexpr uint64_t MAX = std::numeric_limits<uint64_t>::max();
  struct Case {
    std::string text;
    std::optional<uint64_t> expected;
  } cases[] = {
      {"0", 0},
      {"0123", 123},
      {"2024", 2024},
      {"\u0661\u0664", 14},                // Arabic-Indic
      {"\u06f0\u06f9", 9},                 // Extended Arabic-Indic
      {"\u0968\u0966", 20},                // Devanagari
      {"\uff12\uff10\uff12\uff14", 2024},  // fullwidth
      {"\U0001D7CF\U0001D7D0", 12},        // mathematical bold
      {"1\u0662", 12},                     // scripts may mix, as \d allows
      {"18446744073709551615", MAX},
      {"99999999999999999999999", MAX},
      {"", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1a", std::nullopt},
      {"\u00b2", std::nullopt},    // superscript two: a number, not a digit
      {"\u066b", std::nullopt},    // Arabic decimal separator
      {"\xff", std::nullopt},      // not UTF-8
      {"\xc0\xb1", std::nullopt},  // overlong form of "1"
      {"\xd9", std::nullopt},      // cut-off sequence
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_decimal_digits(c.text), c.expected) << c.text;
  }
  EXPECT_EQ(count_decimal_digits("\u0661\u06644"), 3u);
  EXPECT_EQ(count_decimal_digits("1:2"), std::nullopt);
}

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The digits read here must be exactly those that \d of a pattern captures,
// or a dated file name could match and then not be readable.
TEST(DigitsTest, AgreesWithTheRegularExpressionDigitClass) {
  const Regex digit(R"(\d\z)");
  int digits = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string text = utf8(c);
    const bool is_digit = digit.match(text).has_value();
    ASSERT_EQ(parse_decimal_digits(text).has_value(), is_digit) << std::hex << uint32_t(c);
    digits += is_digit;
  }
  EXPECT_EQ(digits, 660);
}

}  // namespace
}  // namespace corvane
