/*
 * Checks first_instant_showing, which turns a local date and time of day into the first UTC
 * instant, not before a given one, at which the clock shows it. One table of cases, centred on the
 * two clock changes of a year, is run against a fake clock with an offset rule and against the
 * system clock in a real zone. Both must give the same answers, so a new case in the table has to
 * hold for both.
 */
#include "corvane/local_instant.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

#include "testing/fake_clock.h"

namespace corvane {
namespace {

using namespace std::chrono;
using TimePoint = system_clock::time_point;

// Builds an instant from UTC fields: utc(2030, 1, 15, 7, 0) is 08:00 local time in winter.
TimePoint utc(int y, unsigned mo, unsigned d, int h, int mi) {
  return TimePoint(sys_days(year(y) / mo / d)) + hours(h) + minutes(mi);
}

// `date` and `time_of_day` are local, while `not_before` and `expected` are UTC instants.
struct Case {
  year_month_day date;
  minutes time_of_day;
  TimePoint not_before;
  TimePoint expected;
  const char* what;
};

// Central European rules: UTC+1, UTC+2 in summer; in 2030 the clock jumps
// 02:00 -> 03:00 on 31 March and goes back 03:00 -> 02:00 on 27 October.
const Case kCases[] = {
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

// In the repeated hour, 02:30 is shown at 00:30 UTC with offset +2 and again at 01:30 UTC with
// offset +1, so `not_before` decides which of them is expected.
void check_all(const Clock& clock) {
  for (const auto& c : kCases) {
    EXPECT_EQ(first_instant_showing(clock, c.date, c.time_of_day, c.not_before), c.expected)
        << c.what << " " << static_cast<int>(c.date.year()) << "-"
        << static_cast<unsigned>(c.date.month()) << "-" << static_cast<unsigned>(c.date.day())
        << " +" << c.time_of_day.count() << "min";
  }
}

TEST(FirstInstantShowingTest, FakeClockWithCentralEuropeanRules) {
  testing::FakeClock clock;
  clock.set_offset_rule(testing::central_european_time());
  check_all(clock);
}

// With no offset there is no jump, so 02:30 on 31 March exists and maps to 02:30 UTC.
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
    // `_saved` stays empty when TZ was not set, which is not the same as TZ set to an empty text.
    if (const char* old = getenv("TZ")) _saved = old;
    setenv("TZ", "Europe/Berlin", 1);
    // The C library takes up a changed TZ at tzset().
    tzset();
  }
  void TearDown() override {
    if (_saved) {
      setenv("TZ", _saved->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> _saved;
};

TEST_F(SystemZoneTest, SystemClockInEuropeBerlin) {
  // 06:00 UTC in July is 08:00 in Berlin. Any other answer means that the zone was not loaded, and
  // the table would then fail for reasons outside the code under test.
  const LocalTime probe = system_clock().to_local(utc(2030, 7, 15, 6, 0));
  if (probe.time_of_day != hours(8)) GTEST_SKIP() << "zone data for Europe/Berlin not installed";
  check_all(system_clock());
}

}  // namespace
}  // namespace corvane
