/*
 * Checks the parser against a table of accepted and refused texts, then the formatter against
 * fixed strings and by feeding its output back to the parser.
 */
#include "clock/clock_time.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

TEST(ParseClockTimeTest, ReadsHoursAndMinutesOfTwoDigitsEach) {
  const struct {
    const char* text;
    // nullopt marks a text that must be refused.
    std::optional<minutes> expected;
  } cases[] = {
      {"00:00", minutes(0)},
      {"08:30", hours(8) + minutes(30)},
      {"23:59", hours(23) + minutes(59)},
      // Digits of other scripts count as they do in the window pattern.
      {"\u0660\u0668:\u0663\u0660", hours(8) + minutes(30)},
      {"24:00", std::nullopt},
      {"12:60", std::nullopt},
      {"9:00", std::nullopt},
      {"12:5", std::nullopt},
      {"12-00", std::nullopt},
      {"", std::nullopt},
      {"ab:cd", std::nullopt},
      {"12:000", std::nullopt},
      {" 12:00", std::nullopt},
      {"12:00 ", std::nullopt},
      {"+1:00", std::nullopt},
      {"1200", std::nullopt},
      {"12:00:00", std::nullopt},
  };
  for (const auto& c : cases) {
    // All rows share one expectation, so the trace tells which text failed.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_clock_time(c.text), c.expected);
  }
}

TEST(FormatClockTimeTest, WritesTwoDigitsEachAndReadsBack) {
  EXPECT_EQ(format_clock_time(minutes(0)), "00:00");
  EXPECT_EQ(format_clock_time(hours(8) + minutes(5)), "08:05");
  EXPECT_EQ(format_clock_time(hours(23) + minutes(59)), "23:59");
  // 7 shares no factor with 60, so the 206 times from 00:00 to 23:55 meet every hour and every
  // minute value without trying all 1440.
  for (minutes t{0}; t < hours(24); t += minutes(7)) {
    EXPECT_EQ(parse_clock_time(format_clock_time(t)), t) << t.count();
  }
}

}  // namespace
}  // namespace corvane
