#include "schedule/scheduler.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "clock/clock_time.h"
#include "errors/error.h"
#include "log/log.h"
#include "testing/error_message.h"
#include "testing/fake_clock.h"
#include "testing/log_capture.h"

namespace corvane {
namespace {

using namespace std::chrono;
using testing::FakeClock;
using TimePoint = system_clock::time_point;

TimePoint utc(int y, unsigned mo, unsigned d, int h, int mi, int s = 0) {
  return TimePoint(sys_days(year(y) / mo / d)) + hours(h) + minutes(mi) + seconds(s);
}

// Runs jobs the way the job pump does: a pass every `step` from the clock's
// instant up to `until`, recording which job ran at which instant.
class JobSchedulerTest : public ::testing::Test {
 protected:
  struct Run {
    std::string name;
    TimePoint when;
    friend bool operator==(const Run&, const Run&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Run& r) {
      return os << r.name << "@" << r.when.time_since_epoch().count();
    }
  };

  JobSchedulerTest() { clock.set_offset_rule(testing::central_european_time()); }

  JobScheduler::Body record(std::string name) {
    return [this, name] { runs.push_back({name, clock.now()}); };
  }

  void pump_until(TimePoint until, nanoseconds step = seconds(1)) {
    while (clock.now() < until) {
      clock.advance(duration_cast<microseconds>(step));
      scheduler.run_pending();
    }
  }

  void run_at(TimePoint t) {
    clock.set(t);
    scheduler.run_pending();
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& r : runs) out.push_back(r.name);
    return out;
  }

  FakeClock clock;
  JobScheduler scheduler{clock};
  std::vector<Run> runs;
};

TEST_F(JobSchedulerTest, RefusesMalformedTimesAndPeriods) {
  for (minutes time : {minutes(-1), minutes(24 * 60), minutes(24 * 60 + 1), minutes(-24 * 60)}) {
    EXPECT_EQ(
        testing::error_message<ValueError>([&] { scheduler.every_day_at(time, record("x")); }),
        "Invalid time for a daily job: " + std::to_string(time.count()) +
            " minute(s) after midnight (expected 00:00 to 23:59).");
  }
  for (int period : {0, -5}) {
    EXPECT_EQ(
        testing::error_message<ValueError>([&] { scheduler.every_minutes(period, record("x")); }),
        "Invalid period for a job: " + std::to_string(period) +
            " minute(s) (expected at least 1).");
  }
  EXPECT_EQ(scheduler.size(), 0u);
  scheduler.every_day_at(hours(0), record("midnight"));
  scheduler.every_day_at(hours(23) + minutes(59), record("late"));
  scheduler.every_minutes(1, record("often"));
  EXPECT_EQ(scheduler.size(), 3u);
}

TEST_F(JobSchedulerTest, IntervalJobIsDueAfterCreationThenAfterEachRun) {
  const TimePoint start = utc(2024, 5, 6, 10, 0);
  clock.set(start);
  scheduler.every_minutes(15, record("ad"));
  EXPECT_EQ(scheduler.next_run(), start + minutes(15));

  run_at(start + minutes(15) - seconds(1));
  EXPECT_TRUE(runs.empty());
  // Run late: the next run counts from the time it ran, not from when it
  // fell due.
  run_at(start + minutes(15) + seconds(30));
  run_at(start + minutes(30) + seconds(29));
  run_at(start + minutes(30) + seconds(30));
  EXPECT_EQ(runs, (std::vector<Run>{{"ad", start + minutes(15) + seconds(30)},
                                    {"ad", start + minutes(30) + seconds(30)}}));
}

TEST_F(JobSchedulerTest, JobsHeldUpForLongRunOnceAndStartAfresh) {
  clock.set(utc(2024, 5, 6, 10, 0));
  scheduler.every_minutes(10, record("ad"));
  scheduler.every_day_at(hours(13), record("daily"));  // local 13:00 is 11:00 UTC in May
  run_at(utc(2024, 5, 9, 14, 0));                      // three days on
  EXPECT_EQ(names(), (std::vector<std::string>{"ad", "daily"}));
  runs.clear();
  pump_until(utc(2024, 5, 10, 12, 0), seconds(30));
  std::vector<Run> expected;
  for (int m = 10; m <= 22 * 60; m += 10) {
    expected.push_back({"ad", utc(2024, 5, 9, 14, m)});
    // The advert job was made first, so it runs first when both fall due.
    if (m == 21 * 60) expected.push_back({"daily", utc(2024, 5, 10, 11, 0)});
  }
  EXPECT_EQ(runs, expected);
}

TEST_F(JobSchedulerTest, DailyJobFirstRunsAtTheNextShowingOfItsTime) {
  // Local time is UTC+2 in June.
  clock.set(utc(2024, 6, 10, 5, 0));  // 07:00 local
  scheduler.every_day_at(hours(8), record("later today"));
  scheduler.every_day_at(hours(7), record("just now"));  // shown already: tomorrow
  scheduler.every_day_at(hours(6) + minutes(59), record("passed"));
  pump_until(utc(2024, 6, 12, 12, 0));
  EXPECT_EQ(runs, (std::vector<Run>{{"later today", utc(2024, 6, 10, 6, 0)},
                                    {"passed", utc(2024, 6, 11, 4, 59)},
                                    {"just now", utc(2024, 6, 11, 5, 0)},
                                    {"later today", utc(2024, 6, 11, 6, 0)},
                                    {"passed", utc(2024, 6, 12, 4, 59)},
                                    {"just now", utc(2024, 6, 12, 5, 0)},
                                    {"later today", utc(2024, 6, 12, 6, 0)}}));
}

TEST_F(JobSchedulerTest, SkippedHourRunsRightAfterTheJump) {
  // 2024-03-31: the local clock jumps from 02:00 to 03:00 at 01:00 UTC.
  clock.set(utc(2024, 3, 30, 11, 0));
  scheduler.every_day_at(hours(3), record("03:00"));
  scheduler.every_day_at(hours(2) + minutes(30), record("02:30"));
  scheduler.every_day_at(hours(2), record("02:00"));
  scheduler.every_day_at(hours(1) + minutes(59), record("01:59"));
  EXPECT_EQ(scheduler.next_run(), utc(2024, 3, 31, 0, 59));
  pump_until(utc(2024, 4, 1, 12, 0));
  // The three jobs that fall due at the jump run together in the order they
  // were made.
  EXPECT_EQ(runs, (std::vector<Run>{{"01:59", utc(2024, 3, 31, 0, 59)},
                                    {"03:00", utc(2024, 3, 31, 1, 0)},
                                    {"02:30", utc(2024, 3, 31, 1, 0)},
                                    {"02:00", utc(2024, 3, 31, 1, 0)},
                                    {"01:59", utc(2024, 3, 31, 23, 59)},
                                    {"02:00", utc(2024, 4, 1, 0, 0)},
                                    {"02:30", utc(2024, 4, 1, 0, 30)},
                                    {"03:00", utc(2024, 4, 1, 1, 0)}}));
}

TEST_F(JobSchedulerTest, RepeatedHourRunsOnce) {
  // 2024-10-27: the local clock goes back from 03:00 to 02:00 at 01:00 UTC,
  // so it shows 02:30 at 00:30 UTC and again at 01:30 UTC.
  clock.set(utc(2024, 10, 26, 10, 0));
  scheduler.every_day_at(hours(2) + minutes(30), record("02:30"));
  scheduler.every_day_at(hours(2) + minutes(59), record("02:59"));
  pump_until(utc(2024, 10, 27, 0, 45));  // 02:45, first time
  scheduler.every_day_at(hours(2) + minutes(30), record("made in the first 02:45"));
  pump_until(utc(2024, 10, 27, 1, 10));  // 02:10, second time
  scheduler.every_day_at(hours(2) + minutes(30), record("made in the second 02:10"));
  pump_until(utc(2024, 10, 28, 12, 0));
  EXPECT_EQ(runs, (std::vector<Run>{{"02:30", utc(2024, 10, 27, 0, 30)},
                                    {"02:59", utc(2024, 10, 27, 0, 59)},
                                    {"made in the second 02:10", utc(2024, 10, 27, 1, 30)},
                                    {"02:30", utc(2024, 10, 28, 1, 30)},
                                    {"made in the first 02:45", utc(2024, 10, 28, 1, 30)},
                                    {"made in the second 02:10", utc(2024, 10, 28, 1, 30)},
                                    {"02:59", utc(2024, 10, 28, 1, 59)}}));
}

TEST_F(JobSchedulerTest, RepeatedHourJobHeldUpIntoTheSecondShowingStillRunsOnce) {
  clock.set(utc(2024, 10, 26, 10, 0));
  scheduler.every_day_at(hours(2) + minutes(30), record("02:30"));
  run_at(utc(2024, 10, 27, 1, 10));  // first due at 00:30 UTC, run at 02:10 the second time
  pump_until(utc(2024, 10, 28, 12, 0));
  EXPECT_EQ(runs, (std::vector<Run>{{"02:30", utc(2024, 10, 27, 1, 10)},
                                    {"02:30", utc(2024, 10, 28, 1, 30)}}));
}

TEST_F(JobSchedulerTest, EarliestDueFirstThenCreationOrder) {
  const TimePoint start = utc(2024, 5, 6, 10, 0);
  clock.set(start);
  scheduler.every_minutes(10, record("a"));
  scheduler.every_minutes(10, record("b"));
  clock.advance(minutes(1));
  scheduler.every_minutes(5, record("c: made later, due earlier"));
  scheduler.every_minutes(9, record("d: due at the same moment as a and b, made later"));
  run_at(start + minutes(20));
  EXPECT_EQ(names(),
            (std::vector<std::string>{"c: made later, due earlier", "a", "b",
                                      "d: due at the same moment as a and b, made later"}));
}

TEST_F(JobSchedulerTest, ClearRemovesOnlyJobsWithThatTag) {
  clock.set(utc(2024, 5, 6, 10, 0));
  scheduler.every_minutes(5, record("ad 1"), "ads");
  scheduler.every_day_at(hours(12), record("rebuild"));
  scheduler.every_minutes(5, record("other"), "other");
  scheduler.every_minutes(5, record("ad 2"), "ads");
  scheduler.clear("ads");
  EXPECT_EQ(scheduler.size(), 2u);
  run_at(utc(2024, 5, 6, 10, 5));
  EXPECT_EQ(names(), (std::vector<std::string>{"other"}));
  scheduler.clear("nothing has this tag");
  scheduler.clear("");  // the jobs without a tag
  EXPECT_EQ(scheduler.size(), 1u);
  run_at(utc(2024, 5, 7, 12, 0));
  EXPECT_EQ(names(), (std::vector<std::string>{"other", "other"}));
}

TEST_F(JobSchedulerTest, JobThatRemakesTaggedJobsDuringAPass) {
  // Like a rebuild at midnight: it clears the advert jobs, of which some are
  // due in the same pass, and makes new ones.
  clock.set(utc(2024, 5, 6, 21, 50));  // 23:50 local
  scheduler.every_day_at(hours(0), [this] {
    runs.push_back({"rebuild", clock.now()});
    scheduler.clear("ads");
    for (const char* name : {"new ad 1", "new ad 2", "new ad 3"}) {
      scheduler.every_minutes(15, record(name), "ads");
    }
  });
  scheduler.every_minutes(10, record("old ad"), "ads");  // due with the rebuild, made after it
  run_at(utc(2024, 5, 6, 22, 0));
  EXPECT_EQ(names(), (std::vector<std::string>{"rebuild"}));
  EXPECT_EQ(scheduler.size(), 4u);
  pump_until(utc(2024, 5, 6, 22, 15) - seconds(1));
  EXPECT_EQ(names(), (std::vector<std::string>{"rebuild"}));
  run_at(utc(2024, 5, 6, 22, 15));
  EXPECT_EQ(names(), (std::vector<std::string>{"rebuild", "new ad 1", "new ad 2", "new ad 3"}));
}

TEST_F(JobSchedulerTest, JobMadeDuringAPassWaitsForItsOwnPeriod) {
  const TimePoint start = utc(2024, 5, 6, 10, 0);
  clock.set(start);
  bool made = false;
  scheduler.every_minutes(1, [&] {
    if (!made) scheduler.every_minutes(1, record("made in a pass"));
    made = true;
  });
  run_at(start + minutes(1));
  EXPECT_TRUE(runs.empty());
  run_at(start + minutes(2));
  EXPECT_EQ(runs, (std::vector<Run>{{"made in a pass", start + minutes(2)}}));
}

TEST_F(JobSchedulerTest, FailureInAJobPassesOutAndTheRestWaitForTheNextPass) {
  const TimePoint start = utc(2024, 5, 6, 10, 0);
  clock.set(start);
  int failures = 0;
  scheduler.every_minutes(5, [&] {
    ++failures;
    throw ValueError("Rebuild failed: /media/x");
  });
  scheduler.every_minutes(5, record("second"));
  clock.set(start + minutes(5));
  EXPECT_EQ(testing::error_message<ValueError>([&] { scheduler.run_pending(); }),
            "Rebuild failed: /media/x");
  EXPECT_EQ(failures, 1);
  EXPECT_TRUE(runs.empty());
  // The failed job is not due again at once; the other one still is.
  scheduler.run_pending();
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(runs, (std::vector<Run>{{"second", start + minutes(5)}}));
  EXPECT_EQ(scheduler.next_run(), start + minutes(10));
}

TEST_F(JobSchedulerTest, WritesOnlyDebugLinesToItsOwnLog) {
  testing::LogCapture capture;
  clock.set(utc(2024, 5, 6, 10, 0));
  scheduler.every_minutes(
      15, [] {}, "ads");
  scheduler.every_day_at(hours(0) + minutes(5), [] {});
  run_at(utc(2024, 5, 7, 0, 0));
  const std::vector<testing::LogRecord> expected = {
      {spdlog::level::debug, SCHEDULER_LOG, "Added job every 15 minute(s) tagged ads."},
      {spdlog::level::debug, SCHEDULER_LOG, "Added job every day at 00:05."},
      {spdlog::level::debug, SCHEDULER_LOG, "Running job every 15 minute(s) tagged ads."},
      {spdlog::level::debug, SCHEDULER_LOG, "Running job every day at 00:05."},
  };
  EXPECT_EQ(capture.records(), expected);
}

// Local time of the fake zone in May (UTC+2), as an instant.
TimePoint may(unsigned d, int h, int mi) { return utc(2024, 5, d, h, mi) - hours(2); }

// The clock is stepped while the daily jobs wait: each then runs the next
// time the local clock shows its time, also when it ran for that date before
// the step.
TEST_F(JobSchedulerTest, AfterAClockStepDailyJobsRunAtTheirNextShowing) {
  const struct {
    const char* name;
    TimePoint start;
    TimePoint step_at;
    microseconds step;
    TimePoint until;  // wall clock, after the step
    std::string line;
    std::vector<std::string> runs;  // local date and time of each run
  } cases[] = {
      {"back a day: today's midnight and noon come again",
       may(6, 10, 0),
       may(6, 12, 30),
       -days(1),
       may(7, 12, 30),
       "The clock moved back by 1440 minute(s); the timetable is recomputed.",
       {"2024-05-06 12:00 noon", "2024-05-05 12:30 step", "2024-05-06 00:00 midnight",
        "2024-05-06 12:00 noon", "2024-05-07 00:00 midnight", "2024-05-07 12:00 noon"}},
      {"forward a day: what was jumped over waits for its time",
       may(6, 10, 0),
       may(6, 11, 0),
       days(1),
       may(8, 12, 30),
       "The clock moved forward by 1440 minute(s); the timetable is recomputed.",
       {"2024-05-07 11:00 step", "2024-05-07 12:00 noon", "2024-05-08 00:00 midnight",
        "2024-05-08 12:00 noon"}},
      {"back 90 minutes across the noon edge: noon runs again when the clock shows it",
       may(6, 11, 0),
       may(6, 12, 30),
       -minutes(90),
       may(7, 12, 30),
       "The clock moved back by 90 minute(s); the timetable is recomputed.",
       {"2024-05-06 12:00 noon", "2024-05-06 11:00 step", "2024-05-06 12:00 noon",
        "2024-05-07 00:00 midnight", "2024-05-07 12:00 noon"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    FakeClock zone;
    zone.set_offset_rule(testing::central_european_time());
    JobScheduler jobs(zone);
    zone.set(c.start);
    std::vector<std::string> ran;
    auto record_local = [&](const char* name) {
      return [&zone, &ran, name] {
        const LocalTime local = zone.local_now();
        const auto hm = hh_mm_ss(duration_cast<minutes>(local.time_of_day));
        ran.push_back(fmt::format(
            "{}-{:02}-{:02} {:02}:{:02} {}", static_cast<int>(local.date.year()),
            static_cast<unsigned>(local.date.month()), static_cast<unsigned>(local.date.day()),
            hm.hours().count(), hm.minutes().count(), name));
      };
    };
    jobs.every_day_at(hours(0), record_local("midnight"));
    jobs.every_day_at(hours(12), record_local("noon"));
    // Told of the step once, after the timetable is recomputed.
    jobs.on_clock_step(record_local("step"));
    auto pump = [&](TimePoint until) {
      while (zone.now() < until) {
        zone.advance(seconds(10));
        jobs.run_pending();
      }
    };
    pump(c.step_at);
    zone.step(c.step);
    pump(c.until);
    EXPECT_EQ(ran, c.runs);
    EXPECT_EQ(log.messages(spdlog::level::info), std::vector<std::string>{c.line});
  }
}

// A clock running fast, set right by NTP just after a rebuild time has run:
// the time comes round again and the rebuild with it, so what the clock now
// calls for plays (the window that opens or closes there, or the new date's
// dated files at midnight). Every run records what it was built for.
TEST_F(JobSchedulerTest, ARebuildTimeSteppedBackOverRunsAgainWhenTheClockShowsIt) {
  const struct {
    const char* name;
    minutes edge;  // the daily rebuild time the step goes back across
    microseconds step_at;
    std::vector<std::string> builds;  // local date and time, and which job
  } cases[] = {
      {"a window's end and the next one's start (08:00-12:00, 12:00-16:00)",
       hours(12),
       testing::at(12, 0, 0, 500'000),
       {"05-06 12:00:00 12:00", "05-06 11:58:41 step", "05-06 12:00:00 12:00",
        "05-06 16:00:00 16:00"}},
      {"a window's start (08:00-12:00)",
       hours(8),
       testing::at(8, 0, 5),
       {"05-06 08:00:00 08:00", "05-06 07:58:45 step", "05-06 08:00:00 08:00",
        "05-06 12:00:00 12:00", "05-06 16:00:00 16:00"}},
      {"midnight, when the dated files change",
       hours(0),
       testing::at(0, 0, 30),
       {"05-06 00:00:00 00:00", "05-05 23:59:10 step", "05-06 00:00:00 00:00",
        "05-06 08:00:00 08:00", "05-06 12:00:00 12:00", "05-06 16:00:00 16:00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    FakeClock zone;
    zone.set_offset_rule(testing::central_european_time());
    JobScheduler jobs(zone);
    zone.set_local(year(2024) / May / 5, testing::at(23, 0));
    std::vector<std::string> builds;
    auto build = [&zone, &builds](std::string name) {
      return [&zone, &builds, name] {
        const LocalTime local = zone.local_now();
        const auto hms = hh_mm_ss(duration_cast<seconds>(local.time_of_day));
        builds.push_back(fmt::format("{:02}-{:02} {:02}:{:02}:{:02} {}",
                                     static_cast<unsigned>(local.date.month()),
                                     static_cast<unsigned>(local.date.day()), hms.hours().count(),
                                     hms.minutes().count(), hms.seconds().count(), name));
      };
    };
    for (const minutes time : {hours(0), hours(8), hours(12), hours(16)}) {
      jobs.every_day_at(time, build(format_clock_time(time)));
    }
    jobs.on_clock_step(build("step"));
    const auto pump = [&](TimePoint until) {
      while (zone.now() < until) {
        zone.advance(milliseconds(500));
        jobs.run_pending();
      }
    };
    // Up to the moment the rebuild at the edge has run, then 80 seconds
    // back, as NTP sets a clock that ran fast.
    zone.set_local(year(2024) / May / 6, microseconds(c.edge) - seconds(1));
    jobs.run_pending();
    builds.clear();
    const TimePoint edge = zone.now() + seconds(1);
    pump(edge + (c.step_at - microseconds(c.edge)));
    zone.step(-seconds(80));
    pump(utc(2024, 5, 6, 20, 0));  // 22:00 local
    EXPECT_EQ(builds, c.builds);
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{
                  "The clock moved back by 1 minute(s); the timetable is recomputed."});
  }
}

TEST_F(JobSchedulerTest, PeriodsRunOnSteadyTimeWhateverTheWallClockDoes) {
  for (const microseconds step : {microseconds(-days(1)), microseconds(days(1))}) {
    SCOPED_TRACE(step.count());
    testing::LogCapture log;
    FakeClock zone;
    JobScheduler jobs(zone);
    zone.set(utc(2024, 5, 6, 10, 0));
    int ads = 0;
    jobs.every_minutes(10, [&] { ++ads; });
    zone.advance(minutes(5));
    jobs.run_pending();
    zone.step(step);
    jobs.run_pending();
    EXPECT_EQ(ads, 0);  // a step forward brings nothing due
    zone.advance(minutes(5) - seconds(1));
    jobs.run_pending();
    EXPECT_EQ(ads, 0);
    zone.advance(seconds(1));
    jobs.run_pending();
    EXPECT_EQ(ads, 1);  // a step back holds nothing up
    EXPECT_EQ(jobs.next_run(), zone.now() + minutes(10));
  }
}

TEST_F(JobSchedulerTest, SmallDriftAndALoopHeldUpAreNoStep) {
  testing::LogCapture log;
  clock.set(utc(2024, 5, 6, 10, 0));
  scheduler.every_day_at(hours(13), record("daily"));
  scheduler.on_clock_step(record("step"));
  clock.step(minutes(1));  // NTP slewing a minute is no step
  scheduler.run_pending();
  clock.advance(hours(6));  // the loop held up: both clocks moved
  scheduler.run_pending();
  EXPECT_EQ(names(), std::vector<std::string>{"daily"});
  EXPECT_TRUE(log.messages(spdlog::level::info).empty());
}

}  // namespace
}  // namespace corvane
