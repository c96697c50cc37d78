/*
 * Runs first_instant_showing over tables of local readings and the UTC instants expected for them.
 * The same tables go through a fake clock with a hand-written offset rule and through the system
 * clock with the C library's zone data, so each rule is held against real data. The system clock
 * follows the process-wide TZ, so those tests share a fixture that saves and restores it, and
 * tzset must follow each change.
 */
#include "clock/local_instant.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/fake_clock.h"

namespace corvane {
namespace {

using namespace std::chrono;
using TimePoint = system_clock::time_point;

TimePoint utc(int y, unsigned mo, unsigned d, int h, int mi) {
  return TimePoint(sys_days(year(y) / mo / d)) + hours(h) + minutes(mi);
}

// The date and time of day are local, the two instants UTC: 08:00 on 15 January in Central Europe
// is expected at 07:00 UTC. Rows are filled by position, and swapping the two neighbouring
// instants would still compile.
struct Case {
  year_month_day date;
  minutes time_of_day;
  TimePoint not_before;
  TimePoint expected;
  const char* what;
};

// Central European rules: UTC+1, UTC+2 in summer; in 2030 the clock jumps
// 02:00 -> 03:00 on 31 March and goes back 03:00 -> 02:00 on 27 October.
const Case CASES[] = {
    {year(2030) / 1 / 15, hours(8), utc(2030, 1, 1, 0, 0), utc(2030, 1, 15, 7, 0), "winter"},
    {year(2030) / 7 / 15, hours(8), utc(2030, 7, 1, 0, 0), utc(2030, 7, 15, 6, 0), "summer"},
    {year(2030) / 3 / 31, hours(1) + minutes(59), utc(2030, 3, 30, 0, 0), utc(2030, 3, 31, 0, 59),
     "just before the jump"},
    {year(2030) / 3 / 31, hours(2), utc(2030, 3, 30, 0, 0), utc(2030, 3, 31, 1, 0),
     "skipped: the jump"},
    {year(2030) / 3 / 31, hours(2) + minutes(30), utc(2030, 3, 30, 0, 0), utc(2030, 3, 31, 1, 0),
     "skipped: the jump"},
    {year(2030) / 3 / 31, hours(3), utc(2030, 3, 30, 0, 0), utc(2030, 3, 31, 1, 0),
     "first time after the jump"},
    {year(2030) / 10 / 27, hours(2) + minutes(30), utc(2030, 10, 26, 0, 0),
     utc(2030, 10, 27, 0, 30), "repeated: the first showing"},
    {year(2030) / 10 / 27, hours(2) + minutes(30), utc(2030, 10, 27, 1, 10),
     utc(2030, 10, 27, 1, 30), "repeated: from 02:10 of the second pass, the second showing"},
    {year(2030) / 10 / 27, hours(3), utc(2030, 10, 26, 0, 0), utc(2030, 10, 27, 2, 0),
     "just after the repeated hour"},
    {year(2030) / 10 / 27, hours(1) + minutes(59), utc(2030, 10, 26, 0, 0),
     utc(2030, 10, 26, 23, 59), "just before the repeated hour"},
    {year(2030) / 1 / 15, hours(8), utc(2030, 1, 15, 9, 0), utc(2030, 1, 15, 9, 0),
     "already shown: not_before itself"},
};

// The time of day is printed in minutes since midnight, so a failing 02:30 shows as +150min.
void check_all(const Clock& clock) {
  for (const auto& c : CASES) {
    EXPECT_EQ(first_instant_showing(clock, c.date, c.time_of_day, c.not_before), c.expected)
        << c.what << " " << static_cast<int>(c.date.year()) << "-"
        << static_cast<unsigned>(c.date.month()) << "-" << static_cast<unsigned>(c.date.day())
        << " +" << c.time_of_day.count() << "min";
  }
}

// For the skipped 02:30 on 31 March the offsets found are one and two hours, giving the candidates
// 01:30 and 00:30 UTC. These show 03:30 and 01:30, so neither is a hit, and the bisection between
// them ends at the jump, 01:00 UTC.
TEST(FirstInstantShowingTest, FakeClockWithCentralEuropeanRules) {
  testing::FakeClock clock;
  clock.set_offset_rule(testing::central_european_time());
  check_all(clock);
}

// Without a rule 02:30 on 31 March is an ordinary reading, hit exactly at 02:30 UTC: the skip
// comes from the clock's offsets, not from the date.
TEST(FirstInstantShowingTest, FakeClockWithoutOffset) {
  testing::FakeClock clock;
  EXPECT_EQ(first_instant_showing(clock, year(2030) / 3 / 31, hours(2) + minutes(30),
                                  utc(2030, 1, 1, 0, 0)),
            utc(2030, 3, 31, 2, 30));
}

// The system clock in the zone Europe/Berlin, through the C library's zone
// data. TZ is process-wide, so it is put back afterwards.
class SystemZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied at once, because a later setenv may change the text that getenv points to.
    if (const char* old = getenv("TZ")) _saved = old;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  void TearDown() override {
    if (_saved) {
      setenv("TZ", _saved->c_str(), 1);
    } else {
      // A TZ that was not set before must be removed again, not left at the test's zone.
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> _saved;
};

TEST_F(SystemZoneTest, SystemClockInEuropeBerlin) {
  // In July 06:00 UTC shows as 08:00 in Berlin. A C library without the zone's data commonly falls
  // back to UTC and would show 06:00, which says nothing about the code under test.
  const LocalTime probe = system_clock().to_local(utc(2030, 7, 15, 6, 0));
  if (probe.time_of_day != hours(8)) GTEST_SKIP() << "zone data for Europe/Berlin not installed";
  check_all(system_clock());
}

// Zones west of UTC, where the local date runs behind the UTC date, and a
// zone with a half-hour offset. Each is checked with a fake clock of the
// same rules and, where the zone data is installed, with the system clock.
struct Zone {
  const char* name;
  // Gives the offset to add to UTC at an instant, negative west of UTC.
  testing::FakeClock::OffsetRule rule;
  std::vector<Case> cases;
};

// Eastern rules for 2030: UTC-5, UTC-4 from 07:00 UTC on 10 March (02:00 ->
// 03:00) to 06:00 UTC on 3 November (02:00 -> 01:00).
seconds eastern_2030(TimePoint t) {
  // The start belongs to summer time and the end does not: 07:00 UTC on 10 March already shows
  // 03:00, and 06:00 UTC on 3 November shows 01:00 again. Outside these 2030 bounds the result is
  // UTC-5, so cases for another year need their own rule.
  return t >= utc(2030, 3, 10, 7, 0) && t < utc(2030, 11, 3, 6, 0) ? hours(-4) : hours(-5);
}

const Zone ZONES[] = {
    {"America/New_York",
     eastern_2030,
     {
         {year(2030) / 1 / 15, hours(8), utc(2030, 1, 1, 0, 0), utc(2030, 1, 15, 13, 0), "winter"},
         {year(2030) / 7 / 15, hours(8), utc(2030, 7, 1, 0, 0), utc(2030, 7, 15, 12, 0), "summer"},
         {year(2030) / 1 / 15, hours(23) + minutes(30), utc(2030, 1, 1, 0, 0),
          utc(2030, 1, 16, 4, 30), "late evening: the next UTC date"},
         {year(2030) / 3 / 10, hours(2) + minutes(30), utc(2030, 3, 9, 0, 0),
          utc(2030, 3, 10, 7, 0), "skipped: the jump"},
         {year(2030) / 11 / 3, hours(1) + minutes(30), utc(2030, 11, 2, 0, 0),
          utc(2030, 11, 3, 5, 30), "repeated: the first showing"},
         {year(2030) / 11 / 3, hours(1) + minutes(30), utc(2030, 11, 3, 6, 10),
          utc(2030, 11, 3, 6, 30), "repeated: from 01:10 of the second pass, the second showing"},
     }},
    {"Asia/Kolkata",
     [](TimePoint) -> seconds { return hours(5) + minutes(30); },
     {
         {year(2030) / 1 / 15, hours(8), utc(2030, 1, 1, 0, 0), utc(2030, 1, 15, 2, 30), "morning"},
         {year(2030) / 1 / 15, minutes(15), utc(2030, 1, 1, 0, 0), utc(2030, 1, 14, 18, 45),
          "just after midnight: the UTC date before"},
         {year(2030) / 1 / 15, hours(5) + minutes(29), utc(2030, 1, 14, 23, 59),
          utc(2030, 1, 14, 23, 59), "already shown at the UTC midnight"},
     }},
};

void check_zone(const Clock& clock, const Zone& zone) {
  for (const auto& c : zone.cases) {
    EXPECT_EQ(first_instant_showing(clock, c.date, c.time_of_day, c.not_before), c.expected)
        << zone.name << ": " << c.what;
  }
}

// In New York 01:30 on 3 November is shown at 05:30 and 06:30 UTC. A search from 06:10, which
// reads 01:10, drops the first as too early and finds the second. In Kolkata 23:59 UTC already
// reads 05:29, so that search returns its start.
TEST(FirstInstantShowingTest, FakeClockWestOfUtcAndWithAHalfHourOffset) {
  for (const auto& zone : ZONES) {
    testing::FakeClock clock;
    clock.set_offset_rule(zone.rule);
    check_zone(clock, zone);
  }
}

TEST_F(SystemZoneTest, SystemClockWestOfUtcAndWithAHalfHourOffset) {
  for (const auto& zone : ZONES) {
    // Replaces the Berlin zone set by the fixture, whose TearDown still restores the value from
    // before the test.
    setenv("TZ", zone.name, 1);
    tzset();
    // Noon UTC keeps the local time within the same day for both zones, 08:00 and 17:30, so the
    // offset can be added below without wrapping at midnight.
    const TimePoint probe = utc(2030, 7, 15, 12, 0);
    const LocalTime local = system_clock().to_local(probe);
    const auto expected_offset = zone.rule(probe);
    if (local.time_of_day != hours(12) + expected_offset) {
      ADD_FAILURE() << "zone data for " << zone.name << " not as expected; is tzdata installed?";
      // Zone data that disagrees would fail the cases too, so they are passed over and the next
      // zone is tried.
      continue;
    }
    check_zone(system_clock(), zone);
  }
}

}  // namespace
}  // namespace corvane
