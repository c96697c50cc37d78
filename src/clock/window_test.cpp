/*
 * Checks the window functions against tables: which texts parse and what they yield, which are
 * refused, and which times of day a window holds, with the cases gathered around its ends,
 * midnight and equal ends.
 */
#include "clock/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "errors/error.h"
#include "testing/error_message.h"

namespace corvane {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// A doubled hyphen passes because the optional character beside the hyphen may itself be a hyphen.
// In "08:00-12:000" the match ends after two minute digits and the last zero is ignored.
TEST(ParseTimeIntervalTest, ReadsTheTwoClockTimesAtTheStart) {
  struct Case {
    std::string text;
    std::string start, end;
  } cases[] = {
      {"08:00-12:00", "08:00", "12:00"},
      {"08:00 - 12:00", "08:00", "12:00"},
      {"08:00--12:00", "08:00", "12:00"},
      {"22:00-06:00", "22:00", "06:00"},
      {"08:00-12:00 daily", "08:00", "12:00"},
      {"08:00-12:000", "08:00", "12:00"},
      {"99:99-00:00", "99:99", "00:00"},
      // One character means one character, also when it takes several bytes.
      {"08:00\u00a0-\u00a012:00", "08:00", "12:00"},
      {"\u0660\u0668:\u0660\u0660-12:00", "\u0660\u0668:\u0660\u0660", "12:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_time_interval(c.text), std::make_pair(c.start, c.end)) << c.text;
  }
}

// Two spaces exceed the single optional character, a leading space fails because matching begins
// at the start of the text, and neither an en dash nor a line break counts as the hyphen or its
// neighbour.
TEST(ParseTimeIntervalTest, RefusesOtherTextsWithAnEmptyMessage) {
  const std::string refused[] = {
      "08:00  -12:00", " 08:00-12:00",     "8:00-12:00",    "08:00-12:0", "08:00 to 12:00",
      "08.00-12.00",   "08:00\u201312:00", "08:00\n-12:00", "",
  };
  for (const auto& text : refused) {
    EXPECT_EQ(testing::error_message<ValueError>([&] { parse_time_interval(text); }), "") << text;
  }
}
}  // namespace
TEST(IsTimeWithinIntervalTest, BothEndsBelongAndWindowsMayRunPastMidnight) {
  struct Case {
    minutes start, end;
    // Finer than the window's minutes, so that half a second past 12:00 can be shown to lie
    // outside.
    microseconds ref;
    bool expected;
  } cases[] = {
      {hours(8), hours(12), hours(7) + minutes(59) + seconds(59), false},
      {hours(8), hours(12), hours(8), true},
      {hours(8), hours(12), hours(12), true},
      {hours(8), hours(12), hours(12) + microseconds(500000), false},
      {hours(8), hours(12), hours(12) + seconds(30), false},
      {hours(12), hours(20), hours(12) + seconds(30), true},
      {hours(22), hours(6), hours(23) + minutes(30), true},
      {hours(22), hours(6), hours(0), true},
      {hours(22), hours(6), hours(6), true},
      {hours(22), hours(6), hours(6) + seconds(1), false},
      {hours(22), hours(6), hours(12), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_time_within_interval(c.ref, c.start, c.end), c.expected)
        << c.start.count() << "-" << c.end.count() << " at " << c.ref.count();
    // With equal ends the function takes its wrapping branch, where a time need only be at or
    // after 08:00, or at or before it. Even 07:59:59.999999 passes, by the second half.
    const microseconds any_time[] = {hours(0), hours(8), hours(8) - microseconds(1),
                                     hours(23) + minutes(59) + seconds(59)};
    for (microseconds ref : any_time) {
      EXPECT_TRUE(is_time_within_interval(ref, hours(8), hours(8))) << ref.count();
    }
  }

}  // namespace
}  // namespace corvane
