/*
 * Checks that a preview text is read as local time in a given zone, that other forms and skipped
 * readings are refused with the exact message, and that a fixed clock keeps its instant while the
 * clock that lends it the zone moves on. Expected instants are built in UTC, so each table row
 * spells out the zone's offset.
 */
#include "clock/fixed_clock.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/error.h"
#include "testing/fake_clock.h"

namespace corvane {
namespace {

using namespace std::chrono;
using testing::at;
using testing::FakeClock;

// The sum is in microseconds, while system_clock's own tick differs between standard libraries;
// the cast makes it fit either.
system_clock::time_point utc(year_month_day date, microseconds time) {
  return system_clock::time_point(
      duration_cast<system_clock::duration>(sys_days(date).time_since_epoch() + time));
}

std::string form_message(const std::string& text) {
  return "Invalid --preview time \"" + text +
         "\": give a local date and time as YYYY-MM-DD HH:MM, such as 2026-12-24 14:00.";
}

TEST(ParsePreviewTimeTest, ReadsALocalDateAndTime) {
  FakeClock utc_zone;
  FakeClock central;
  central.set_offset_rule(testing::central_european_time());
  const struct {
    const char* text;
    // Refers to one of the two clocks above, which must outlive the table.
    const FakeClock& zone;
    system_clock::time_point instant;
  } cases[] = {
      {"2026-12-24 14:00", utc_zone, utc(2026y / December / 24, at(14, 0))},
      {"2026-12-24 00:00", utc_zone, utc(2026y / December / 24, at(0, 0))},
      {"2026-12-31 23:59", utc_zone, utc(2026y / December / 31, at(23, 59))},
      {"2028-02-29 10:00", utc_zone, utc(2028y / February / 29, at(10, 0))},
      // Winter time is one hour ahead of UTC, summer time two.
      {"2026-12-24 14:00", central, utc(2026y / December / 24, at(13, 0))},
      {"2026-07-01 14:00", central, utc(2026y / July / 1, at(12, 0))},
      // The first reading after the spring jump, and the first of the two
      // readings of the autumn's repeated hour.
      {"2026-03-29 03:00", central, utc(2026y / March / 29, at(1, 0))},
      {"2026-10-25 02:30", central, utc(2026y / October / 25, at(0, 30))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_preview_time(c.text, c.zone), c.instant);
  }
}

// Fields have fixed widths, nothing is trimmed and the date must exist, so 29 February 2027 fails.
// Year 0000 needs a refusal of its own, because std::chrono counts year 0 as valid.
TEST(ParsePreviewTimeTest, RefusesOtherFormsAndReadingsThatDoNotExist) {
  FakeClock central;
  central.set_offset_rule(testing::central_european_time());
  const char* bad_forms[] = {
      "",
      "2026-12-24",
      "14:00",
      "2026-12-24 14:00:00",
      "2026-12-24T14:00",
      "2026-12-24  14:00",
      " 2026-12-24 14:00",
      "2026-12-24 14:00 ",
      "26-12-24 14:00",
      "2026-2-24 14:00",
      "2026/12/24 14:00",
      "2026-12-24 4:00",
      "24-12-2026 14:00",
      "2026-02-30 14:00",
      "2027-02-29 10:00",
      "2026-13-01 10:00",
      "2026-00-10 10:00",
      "0000-01-01 10:00",
      "2026-12-24 24:00",
      "2026-12-24 12:60",
      "now",
  };
  for (const char* text : bad_forms) {
    SCOPED_TRACE(text);
    try {
      parse_preview_time(text, central);
      // Records the failure without leaving the loop, so the remaining texts are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), form_message(text));
    }
  }
  // The clock jumps from 02:00 to 03:00 on the last Sunday of March.
  for (const char* skipped : {"2026-03-29 02:00", "2026-03-29 02:30", "2026-03-29 02:59"}) {
    // These have the right form and a real date, so the message must blame the clock instead of
    // the form. 02:59 is the last skipped minute; 03:00 is read in the test above.
    SCOPED_TRACE(skipped);
    try {
      parse_preview_time(skipped, central);
      ADD_FAILURE() << "accepted";
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("Invalid --preview time \"") + skipped +
                    "\": the local clock skips it (daylight-saving time); give a local date and "
                    "time as YYYY-MM-DD HH:MM, such as 2026-12-24 14:00.");
    }
  }
}

TEST(FixedClockTest, StandsStillAndShowsTheZonesLocalTime) {
  FakeClock central;
  central.set_offset_rule(testing::central_european_time());
  // Puts the lending clock in winter, while the fixed instant lies in summer, so that the two
  // offsets differ.
  central.set_local(2026y / January / 1, at(9, 0));
  const auto instant = utc(2026y / July / 1, at(12, 0));
  const FixedClock fixed(central, instant);
  EXPECT_EQ(fixed.now(), instant);
  central.advance(hours(5));
  EXPECT_EQ(fixed.now(), instant);
  // The offset must be the one in force at the fixed instant: 12:00 UTC in July shows 14:00, where
  // January's offset would give 13:00.
  const LocalTime shown = fixed.local_now();
  EXPECT_EQ(shown.date, 2026y / July / 1);
  EXPECT_EQ(shown.time_of_day, at(14, 0));
}

}  // namespace
}  // namespace corvane
