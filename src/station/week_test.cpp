// A simulated week of the job pump with the real rebuild, across a change of
// daylight-saving time: the clock (Central European Time) moves one second
// per pass, as the job pump does, and every pass runs the due jobs.

#include <fmt/chrono.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/source_entry.h"
#include "loop/asio.h"
#include "loop/queue.h"
#include "playlist/playlist.h"
#include "schedule/scheduler.h"
#include "station/rebuild.h"
#include "testing/fake_clock.h"
#include "testing/log_capture.h"
#include "testing/temp_folder.h"

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_WEEK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_WEEK_TEST_ASAN 1
#endif
#endif
#if defined(CORVANE_WEEK_TEST_ASAN)
// From AddressSanitizer's runtime (GCC ships no header declaring it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace corvane {
namespace {

using namespace std::chrono;
using testing::FakeClock;
using TimePoint = system_clock::time_point;

// The bytes the program holds from the allocator (AddressSanitizer keeps
// its own count, as glibc's is not used then).
std::size_t allocated_bytes() {
#if defined(CORVANE_WEEK_TEST_ASAN)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

std::string date_text(year_month_day d) {
  return std::to_string(int(d.year())) + "-" + std::to_string(unsigned(d.month())) + "-" +
         std::to_string(unsigned(d.day()));
}

std::string utc_text(TimePoint t) { return fmt::format("{:%F %T} UTC", floor<milliseconds>(t)); }

// A source entry as the settings read it.
SourceSettings source(const Value& entry) {
  std::vector<std::string> warnings;
  return read_source(entry, warnings);
}

std::string clock_text(minutes t) {
  const auto h = t.count() / 60, m = t.count() % 60;
  return std::string{char('0' + h / 10), char('0' + h % 10), ':', char('0' + m / 10),
                     char('0' + m % 10)};
}

// The sources of the week, and what follows from their windows: at local
// time `t` of a rebuild, which advert items get a job, with their period.
constexpr minutes NIGHT_START = 2h + 30min, NIGHT_END = 3h + 30min;  // special, across the jump
constexpr minutes EVENING_START = 18h, EVENING_END = 20h;            // evening adverts
constexpr int ADS_PERIOD = 7, EVENING_PERIOD = 25;

bool within(microseconds t, minutes start, minutes end) { return start <= t && t <= end; }

std::vector<std::pair<std::string, int>> expected_adverts(microseconds t) {
  if (within(t, NIGHT_START, NIGHT_END)) return {};
  std::vector<std::pair<std::string, int>> adverts{{"ad1.mp4", ADS_PERIOD},
                                                   {"ad2.mp4", ADS_PERIOD}};
  if (within(t, EVENING_START, EVENING_END)) adverts.push_back({"ev.mp4", EVENING_PERIOD});
  return adverts;
}

class WeekTest : public ::testing::Test {
 protected:
  struct RebuildRun {
    std::string at;  // the daily job's time, or "start" for the first rebuild
    TimePoint when;
    LocalTime local;
    bool special_selected;
  };

  WeekTest() { clock.set_offset_rule(testing::central_european_time()); }

  std::string media(const std::string& name, std::vector<std::string> files) {
    for (const auto& file : files) folders.write(name + "/" + file);
    return folders / name;
  }

  // Builds the system as the start-up wiring does and runs the job pump
  // from 23:00:00.5 before `first_day` to the end of its seventh day.
  void run_week(year_month_day first_day) {
    clock.set_local(year_month_day(sys_days(first_day) - days(1)), testing::at(23, 0, 0, 500'000));
    Playlist::Options options;
    options.allowed_extensions = {".mp4"};
    Playlist::Options primary_options = options, special_options = options,
                      adverts_options = options;
    primary_options.name = "PRIMARY";
    special_options.name = "SPECIAL";
    adverts_options.name = "ADS";
    adverts_options.source_mixing_function = SourceMixing::CHAIN;
    Playlist primary(clock, primary_options), special(clock, special_options),
        adverts(clock, adverts_options);
    std::vector<std::string> many;
    for (int i = 0; i < 200; ++i) many.push_back("clip" + std::to_string(i) + ".mp4");
    primary.add_source(source(Value::mapping({{"path", media("main", many)}})));
    primary.add_source(source(Value::mapping(
        {{"path", media("morning", {"m1.mp4", "m2.mp4"})}, {"playing_time", "08:00-12:00"}})));
    special.add_source(source(Value::mapping({{"path", media("night", {"n1.mp4"})},
                                              {"special", true},
                                              {"playing_time", "02:30-03:30"}})));
    adverts.add_source(source(Value::mapping(
        {{"path", media("ads", {"ad1.mp4", "ad2.mp4"})}, {"play_every_minutes", ADS_PERIOD}})));
    adverts.add_source(source(Value::mapping({{"path", media("evening", {"ev.mp4"})},
                                              {"play_every_minutes", EVENING_PERIOD},
                                              {"playing_time", "18:00-20:00"}})));

    asio::io_context loop;
    Queue<Playlist*> rebuild_events_queue(loop.get_executor());
    Queue<PlaylistItem> periodic_items_queue(loop.get_executor());
    JobScheduler scheduler(clock);
    Rebuild rebuild(primary, special, adverts, rebuild_events_queue, periodic_items_queue,
                    scheduler);
    auto run_rebuild = [&](std::string at) {
      rebuild();
      rebuilds.push_back({std::move(at), clock.now(), clock.local_now(), !special.is_empty()});
    };
    // What the loop records gets its room now, so that the memory measured
    // in the loop is the system's alone.
    rebuilds.reserve(128);
    due.reserve(128);
    noons.reserve(8);
    for (const char* name : {"ad1.mp4", "ad2.mp4", "ev.mp4"}) enqueued[name].reserve(4096);
    run_rebuild("start");

    // The timetable as the start-up wiring makes it.
    std::vector<minutes> times{0min};
    for (const Playlist* p : {&primary, &special, &adverts}) {
      for (minutes t : p->get_rebuild_schedule()) {
        if (std::find(times.begin(), times.end(), t) == times.end()) times.push_back(t);
      }
    }
    for (minutes t : times) {
      scheduler.every_day_at(t, [&run_rebuild, t] { run_rebuild(clock_text(t)); });
    }
    std::sort(times.begin(), times.end());
    timetable = times;

    const year_month_day end_day(sys_days(first_day) + days(7));
    year_month_day today = clock.local_now().date;
    std::size_t reached = times.size();  // how many of `times` today has shown
    for (;;) {
      clock.advance(1s);
      const LocalTime local = clock.local_now();
      if (local.date == end_day) {
        end = clock.now();
        break;
      }
      scheduler.run_pending();
      // The player loop takes what the jobs queued.
      while (auto item = periodic_items_queue.get_nowait()) {
        enqueued[std::string(item->path.substr(item->path.rfind('/') + 1))].push_back(clock.now());
      }
      (void)rebuild_events_queue.get_nowait();

      // When each daily job should have run: the first pass at which the
      // local clock shows its date and its time or later.
      if (local.date != today) {
        today = local.date;
        reached = 0;
      }
      for (; reached < times.size() && local.time_of_day >= times[reached]; ++reached) {
        due.push_back({sys_days(today), clock_text(times[reached]), clock.now()});
      }
      if (sys_days(today) >= sys_days(first_day) && local.time_of_day >= testing::at(12, 0, 1) &&
          (noons.empty() || noons.back().day != sys_days(today))) {
        noons.push_back({sys_days(today), allocated_bytes(), scheduler.size()});
      }
    }
  }

  // Every daily rebuild ran exactly once on each of the seven local dates,
  // at the first pass that showed its time (or, where the time was skipped,
  // the first pass after the jump).
  void check_rebuilds(year_month_day first_day) const {
    std::map<std::pair<sys_days, std::string>, std::vector<TimePoint>> ran;
    for (const auto& r : rebuilds) {
      if (r.at != "start") ran[{sys_days(r.local.date), r.at}].push_back(r.when);
    }
    EXPECT_EQ(due.size(), 7u * timetable.size());
    EXPECT_EQ(ran.size(), due.size());
    for (const auto& [day, at, when] : due) {
      SCOPED_TRACE(::testing::Message() << date_text(year_month_day(day)) << " " << at);
      EXPECT_GE(day, sys_days(first_day));
      const auto found = ran.find({day, at});
      ASSERT_NE(found, ran.end());
      ASSERT_EQ(found->second.size(), 1u);
      EXPECT_EQ(utc_text(found->second.front()), utc_text(when));
    }
  }

  // "SPECIAL" was chosen exactly by the rebuilds inside the night window.
  void check_choices() const {
    for (const auto& r : rebuilds) {
      EXPECT_EQ(r.special_selected, within(r.local.time_of_day, NIGHT_START, NIGHT_END))
          << date_text(year_month_day(r.local.date)) << " " << r.at;
    }
  }

  // Each advert item was queued every N minutes, counted from the rebuild
  // that gave its folder jobs, through the rebuilds that kept them, up to a
  // rebuild that gave it none; a later one starts the period anew.
  void check_adverts() const {
    std::map<std::string, std::vector<TimePoint>> expected;
    std::map<std::string, TimePoint> next_due;  // of the items with jobs
    for (std::size_t i = 0; i < rebuilds.size(); ++i) {
      const auto& r = rebuilds[i];
      const TimePoint next = i + 1 < rebuilds.size() ? rebuilds[i + 1].when : end;
      const auto adverts = expected_adverts(r.local.time_of_day);
      std::erase_if(next_due, [&](const auto& due) {
        return std::none_of(adverts.begin(), adverts.end(),
                            [&](const auto& a) { return a.first == due.first; });
      });
      for (const auto& [name, period] : adverts) {
        TimePoint& t = next_due.try_emplace(name, r.when + minutes(period)).first->second;
        for (; t < next; t += minutes(period)) expected[name].push_back(t);
      }
    }
    ASSERT_EQ(enqueued.size(), expected.size());
    for (const auto& [name, times] : expected) {
      SCOPED_TRACE(name);
      const auto& got = enqueued.at(name);
      EXPECT_EQ(got.size(), times.size());
      const auto diverges = std::mismatch(got.begin(), got.end(), times.begin(), times.end());
      if (diverges.first != got.end()) {
        ADD_FAILURE() << "first difference at enqueue " << (diverges.first - got.begin()) << ": "
                      << utc_text(*diverges.first) << " instead of "
                      << (diverges.second != times.end() ? utc_text(*diverges.second) : "none");
      }
    }
  }

  // At noon, after the same rebuild each day, the same jobs exist and the
  // memory in use has not grown since the second day (the first one warms
  // up).
  void check_memory() const {
    ASSERT_EQ(noons.size(), 7u);
    const std::size_t baseline = noons[1].bytes;
    for (std::size_t i = 0; i < noons.size(); ++i) {
      const auto& noon = noons[i];
      SCOPED_TRACE(date_text(year_month_day(noon.day)));
      EXPECT_EQ(noon.jobs, timetable.size() + 2);
      if (i < 2) continue;
      EXPECT_LE(noon.bytes, baseline + MEMORY_TOLERANCE)
          << noon.bytes << " bytes in use, " << baseline << " on the second day";
    }
  }

  std::chrono::microseconds local_time_of(const std::string& at, year_month_day day) const {
    for (const auto& r : rebuilds) {
      if (r.at == at && r.local.date == day) return r.local.time_of_day;
    }
    ADD_FAILURE() << "no rebuild at " << at << " on " << date_text(day);
    return {};
  }

  TimePoint local_instant_of(const std::string& at, year_month_day day) const {
    for (const auto& r : rebuilds) {
      if (r.at == at && r.local.date == day) return r.when;
    }
    ADD_FAILURE() << "no rebuild at " << at << " on " << date_text(day);
    return {};
  }

  // What a day's noise in memory may be (none was seen). A rebuild that kept
  // anything of the one before (a job, a listing, a few dozen bytes) exceeds
  // it within the week.
  static constexpr std::size_t MEMORY_TOLERANCE = 512;

  FakeClock clock;
  testing::TempFolder folders;
  testing::LogCapture quiet{spdlog::level::off};
  std::vector<minutes> timetable;
  std::vector<RebuildRun> rebuilds;
  struct Due {
    sys_days day;
    std::string at;
    TimePoint when;
  };
  struct Noon {
    sys_days day;
    std::size_t bytes;  // in use
    std::size_t jobs;
  };
  std::vector<Due> due;  // when each daily job falls due, per local date
  std::map<std::string, std::vector<TimePoint>> enqueued;  // by advert file name
  std::vector<Noon> noons;
  TimePoint end;  // the first instant of the day after the week
};

TEST_F(WeekTest, SpringWeekRebuildsOncePerDayAndKeepsAdvertPeriods) {
  const year_month_day first_day = 2024y / March / 28;  // the clocks go forward on the 31st
  run_week(first_day);
  ASSERT_EQ(timetable, (std::vector<minutes>{0h, NIGHT_START, NIGHT_END, 8h, 12h, EVENING_START,
                                             EVENING_END}));
  check_rebuilds(first_day);
  check_choices();
  check_adverts();
  check_memory();
  // 02:30 does not exist on the 31st: that rebuild ran when 02:00 became 03:00.
  EXPECT_EQ(local_time_of("02:30", 2024y / March / 31), testing::at(3, 0, 0, 500'000));
}

TEST_F(WeekTest, AutumnWeekRebuildsOncePerDayAndKeepsAdvertPeriods) {
  const year_month_day first_day = 2024y / October / 24;  // the clocks go back on the 27th
  run_week(first_day);
  check_rebuilds(first_day);
  check_choices();
  check_adverts();
  check_memory();
  // 02:30 comes twice on the 27th; the rebuild ran at the first, in summer
  // time, and the 03:30 one two hours of real time later.
  const auto first = local_instant_of("02:30", 2024y / October / 27);
  const auto second = local_instant_of("03:30", 2024y / October / 27);
  EXPECT_EQ(second - first, 2h);
  EXPECT_EQ(first, sys_days(2024y / October / 27) + 0h + 30min + 500ms);  // 02:30 CEST in UTC
}

}  // namespace
}  // namespace corvane
