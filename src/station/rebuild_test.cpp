#include "station/rebuild.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "config/source_entry.h"
#include "loop/asio.h"
#include "testing/fake_clock.h"
#include "testing/log_capture.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::at;
using testing::LogRecord;
using Strings = std::vector<std::string>;

constexpr auto TODAY = std::chrono::year(2024) / std::chrono::March / 5;

PlaylistOptions options(const std::string& name, SourceMixing mixing = SourceMixing::ZIP_EQUALLY) {
  PlaylistOptions o;
  o.name = name;
  o.allowed_extensions = {".mp4", ".png"};
  o.source_mixing_function = mixing;
  return o;
}

// The three playlists, the two queues and the job scheduler as the start-up
// wiring makes them, over folders "primary", "special" and "ads" of a
// temporary folder. The advert source plays every 15 minutes.
class RebuildTest : public ::testing::Test {
 protected:
  // The folders exist but are empty, so each playlist builds without error and has no items until
  // a test writes a file. The start at 10:00 is what the daily job tests count from.
  RebuildTest() {
    clock.set_local(TODAY, at(10, 0));
    primary.add_source(source(Value::mapping({{"path", t.make_folder("primary")}})));
    special.add_source(source(Value::mapping({{"path", t.make_folder("special")}})));
    adverts.add_source(
        source(Value::mapping({{"path", t.make_folder("ads")}, {"play_every_minutes", 15}})));
  }

  // The source entry as the settings read it; their warnings are not kept.
  static SourceSettings source(const Value& entry) {
    Strings warnings;
    return read_source(entry, warnings);
  }

  // The messages of the program logger, in order.
  Strings program_lines() const {
    Strings out;
    for (const auto& r : log.records()) {
      if (r.logger == "corvane") out.push_back(r.message);
    }
    return out;
  }

  // The warnings of the program logger, in order.
  Strings program_warnings() const {
    Strings out;
    for (const auto& r : log.records()) {
      if (r.logger == "corvane" && r.level == spdlog::level::warn) out.push_back(r.message);
    }
    return out;
  }

  // Every message of any log that mentions `text`.
  Strings lines_mentioning(const std::string& text) const {
    Strings out;
    for (const auto& m : log.messages()) {
      if (m.find(text) != std::string::npos) out.push_back(m);
    }
    return out;
  }

  // What waits in the rebuild queue, taken out.
  std::vector<Playlist*> take_rebuilds() {
    std::vector<Playlist*> out;
    while (auto p = rebuild_events_queue.get_nowait()) out.push_back(*p);
    return out;
  }

  // The paths of the advert items that wait, taken out.
  Strings take_adverts() {
    Strings out;
    while (auto item = periodic_items_queue.get_nowait()) out.emplace_back(item->path);
    return out;
  }

  // Moves the clock on and runs the due jobs, as the job pump would.
  void pump_after(std::chrono::microseconds d) {
    // The clock moves first, because the scheduler judges which jobs are due by it.
    clock.advance(d);
    scheduler.run_pending();
  }

  // The order of these members matters: the playlists and the scheduler take the clock, the queues
  // take the executor of the context, and `rebuild` refers to nearly all of them. Destruction runs
  // the other way, so nothing is left referring to a member already gone.
  testing::FakeClock clock;
  testing::LogCapture log;
  testing::TempFolder t;
  asio::io_context context;
  Queue<Playlist*> rebuild_events_queue{context.get_executor()};
  Queue<PlaylistItem> periodic_items_queue{context.get_executor()};
  JobScheduler scheduler{clock};
  Playlist primary{clock, options("PRIMARY")};
  Playlist special{clock, options("SPECIAL")};
  Playlist adverts{clock, options("ADS", SourceMixing::CHAIN)};
  Rebuild rebuild{primary, special, adverts, rebuild_events_queue, periodic_items_queue, scheduler};
};

TEST_F(RebuildTest, SpecialContentReplacesEverythingElseAndStopsTheAdverts) {
  t.write("primary/p.mp4");
  const std::string ad = t.write("ads/a.mp4");
  rebuild();
  // Proves that an advert job existed, so the count of zero after the second rebuild means it was
  // removed.
  ASSERT_EQ(scheduler.size(), 1u);
  EXPECT_EQ(take_rebuilds(), std::vector<Playlist*>{&primary});

  // While SPECIAL has items, ADS is not built again: it keeps the items of
  // its last build although its folder has changed since.
  t.write("special/s.mp4");
  // Swaps a.mp4 for b.mp4, so a new build of ADS would show in its items: still finding a.mp4
  // means the folder was not read again.
  fs::remove(ad);
  t.write("ads/b.mp4");
  log.clear();
  rebuild();

  EXPECT_EQ(program_lines(), Strings{"Playing SPECIAL playlist instead of everything else."});
  EXPECT_EQ(log.records().back(),
            (LogRecord{spdlog::level::info, "corvane",
                       "Playing SPECIAL playlist instead of everything else."}));
  EXPECT_EQ(lines_mentioning("Playlist ADS"), Strings{});
  ASSERT_EQ(adverts.get_items().size(), 1u);
  EXPECT_EQ(adverts.get_items()[0].path, ad);
  EXPECT_EQ(take_rebuilds(), std::vector<Playlist*>{&special});
  EXPECT_EQ(scheduler.size(), 0u);
  // An hour is four advert periods, long enough for a leftover job to show itself.
  pump_after(1h);
  EXPECT_EQ(take_adverts(), Strings{});
}

TEST_F(RebuildTest, EmptyPrimaryIsQueuedAndAdvertsWaitForOtherContent) {
  // PRIMARY and SPECIAL are empty in both cases; only the advert folder differs. The warning is
  // expected only when there are adverts being held back.
  const struct {
    bool ads_have_items;
    Strings warnings;
  } cases[] = {
      {true, {"Ads will run only when there is other content."}},
      {false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ads_have_items ? "ADS with items" : "all empty");
    if (c.ads_have_items) t.write("ads/a.mp4");
    // The warning comes at every rebuild while the case lasts.
    for (int i = 0; i < 2; ++i) {
      log.clear();
      rebuild();
      EXPECT_EQ(program_lines(), c.warnings);
      for (const auto& w : c.warnings) {
        EXPECT_EQ(log.records().back(), (LogRecord{spdlog::level::warn, "corvane", w}));
      }
      // An empty PRIMARY is still queued, so a rebuild always hands over a playlist here, even
      // with nothing to play.
      EXPECT_EQ(take_rebuilds(), std::vector<Playlist*>{&primary});
      EXPECT_TRUE(primary.is_empty());
      EXPECT_EQ(adverts.is_empty(), !c.ads_have_items);
      EXPECT_EQ(scheduler.size(), 0u);
    }
    pump_after(1h);
    EXPECT_EQ(take_adverts(), Strings{});
    // Empties the folder for the next case. It has to be made again because a source folder that
    // is missing can fail the build, as the test of a failed PRIMARY build shows.
    fs::remove_all(t.path() / "ads");
    t.make_folder("ads");
  }
}

TEST_F(RebuildTest, EachAdvertItemGetsAJobAndFallsDueAfterItsPeriod) {
  t.write("primary/p.mp4");
  // Written out of order: the playlist sorts them.
  const std::string c = t.write("ads/c.mp4");
  const std::string a = t.write("ads/a.mp4");
  const std::string b = t.write("ads/b.png");
  rebuild();

  EXPECT_EQ(program_lines(), (Strings{"Scheduling " + a + " to run every 15 minute(s).",
                                      "Scheduling " + b + " to run every 15 minute(s).",
                                      "Scheduling " + c + " to run every 15 minute(s)."}));
  EXPECT_EQ(scheduler.size(), 3u);
  EXPECT_EQ(take_rebuilds(), std::vector<Playlist*>{&primary});

  // At 14:59 after the rebuild nothing is due; one second later, at exactly 15:00, all three are.
  // The due moment itself counts.
  pump_after(15min - 1s);
  EXPECT_EQ(take_adverts(), Strings{});
  pump_after(1s);
  EXPECT_EQ(take_adverts(), (Strings{a, b, c}));
  // The jobs stay: the next period brings them again, and nothing between.
  pump_after(14min);
  EXPECT_EQ(take_adverts(), Strings{});
  pump_after(1min);
  EXPECT_EQ(take_adverts(), (Strings{a, b, c}));
  // Adverts falling due put nothing in the rebuild queue; only a rebuild does.
  EXPECT_EQ(take_rebuilds(), std::vector<Playlist*>{});
}

TEST_F(RebuildTest, RebuildsMoreOftenThanThePeriodKeepTheAdvertsInTime) {
  t.write("primary/p.mp4");
  const std::string a = t.write("ads/a.mp4");
  rebuild();
  // A rebuild every two minutes (a folder that keeps changing): the advert
  // still falls due every 15 minutes, counted from the first rebuild.
  Strings due_at;
  for (int minute = 1; minute <= 46; ++minute) {
    pump_after(1min);
    if (minute % 2 == 0) rebuild();
    for (const std::string& path : take_adverts()) {
      due_at.push_back(std::to_string(minute) + " " + path);
    }
  }
  EXPECT_EQ(due_at, (Strings{"15 " + a, "30 " + a, "45 " + a}));
  EXPECT_EQ(scheduler.size(), 1u);
}

TEST_F(RebuildTest, AnAdvertSourceThatComesBackStartsItsPeriodAnew) {
  t.write("primary/p.mp4");
  const std::string a = t.write("ads/a.mp4");
  rebuild();
  pump_after(10min);
  // Special content takes over: no advert job is left, and its time goes.
  const std::string s = t.write("special/s.mp4");
  rebuild();
  EXPECT_EQ(scheduler.size(), 0u);
  pump_after(1min);
  fs::remove(s);
  rebuild();
  pump_after(14min);
  EXPECT_EQ(take_adverts(), Strings{});
  pump_after(1min);
  EXPECT_EQ(take_adverts(), Strings{a});

  // A file added to a folder that keeps advertising falls due with the others.
  pump_after(5min);
  const std::string b = t.write("ads/b.mp4");
  rebuild();
  pump_after(10min);
  EXPECT_EQ(take_adverts(), (Strings{a, b}));
}

TEST_F(RebuildTest, EachAdvertSourceKeepsItsOwnPlaceInTime) {
  testing::TempFolder second;
  const std::string b = second.write("b.mp4");
  adverts.add_source(
      source(Value::mapping({{"path", second.path().string()}, {"play_every_minutes", 4}})));
  t.write("primary/p.mp4");
  const std::string a = t.write("ads/a.mp4");
  rebuild();
  pump_after(3min);
  rebuild();
  pump_after(1min);
  EXPECT_EQ(take_adverts(), Strings{b});
  pump_after(7min);
  EXPECT_EQ(take_adverts(), Strings{b});
  rebuild();
  pump_after(4min);
  EXPECT_EQ(take_adverts(), (Strings{a, b}));
}

TEST_F(RebuildTest, OnlyThePlaylistOfTheLatestRebuildWaits) {
  t.write("primary/p.mp4");
  rebuild();
  t.write("special/s.mp4");
  // The first playlist was not taken out, so this call has to discard PRIMARY before it queues
  // SPECIAL.
  rebuild();
  EXPECT_EQ(take_rebuilds(), std::vector<Playlist*>{&special});

  // The same in the other direction: SPECIAL is queued and left waiting, then its only file goes
  // and the next rebuild must put PRIMARY in its place.
  rebuild();
  fs::remove(t / "special/s.mp4");
  rebuild();
  EXPECT_EQ(take_rebuilds(), std::vector<Playlist*>{&primary});
}

TEST_F(RebuildTest, AdvertItemsThatFellDueWaitThroughARebuildWhileTheirSourceAdvertises) {
  t.write("primary/p.mp4");
  const std::string a = t.write("ads/a.mp4");
  const std::string b = t.write("ads/b.mp4");
  rebuild();
  pump_after(15min);
  ASSERT_EQ(periodic_items_queue.size(), 2u);

  // Still owed after a rebuild; a removed file is not.
  fs::remove(b);
  rebuild();
  EXPECT_EQ(take_adverts(), Strings{a});
  // The jobs are made anew, not added to the old ones, and keep the period.
  EXPECT_EQ(scheduler.size(), 1u);
  pump_after(15min);
  EXPECT_EQ(take_adverts(), Strings{a});

  // Special content taking over drops what waits.
  pump_after(15min);
  ASSERT_EQ(periodic_items_queue.size(), 1u);
  t.write("special/s.mp4");
  rebuild();
  EXPECT_TRUE(periodic_items_queue.empty());
}

TEST_F(RebuildTest, AFailedBuildOfPrimaryQueuesNothingAndLeavesNoAdvertJob) {
  int daily_runs = 0;
  // Has no advert tag, so it must survive the clearing of the advert jobs even when the build
  // fails.
  scheduler.every_day_at(0min, [&] { ++daily_runs; });
  t.write("primary/p.mp4");
  t.write("ads/a.mp4");
  rebuild();
  pump_after(15min);
  // Leaves an advert waiting and a job scheduled, so the empty queue and the lower job count after
  // the failure are the work of the failed call.
  ASSERT_EQ(periodic_items_queue.size(), 1u);
  ASSERT_EQ(scheduler.size(), 2u);

  const std::string folder = (t.path() / "primary").string();
  // Removes the folder itself and not just its file: an empty folder builds an empty playlist, a
  // missing one throws.
  fs::remove_all(folder);
  log.clear();
  try {
    rebuild();
    ADD_FAILURE() << "the rebuild succeeded";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.path1().string(), folder);
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
  }
  EXPECT_TRUE(rebuild_events_queue.empty());
  EXPECT_TRUE(periodic_items_queue.empty());
  // Only the daily job is left.
  EXPECT_EQ(scheduler.size(), 1u);
  // PRIMARY is built first, so its failure ends the call before SPECIAL is built.
  EXPECT_EQ(lines_mentioning("Playlist SPECIAL"), Strings{});
  // The clock stands at 10:15, so 14 hours lead to 00:15 the next day, past midnight once.
  pump_after(14h);
  EXPECT_EQ(daily_runs, 1);
}

TEST_F(RebuildTest, DailyJobsOutliveEveryRebuild) {
  int daily_runs = 0;
  scheduler.every_day_at(12h, [&] { ++daily_runs; });
  t.write("primary/p.mp4");
  t.write("ads/a.mp4");
  for (int i = 0; i < 3; ++i) rebuild();
  // One daily job and one advert job: three rebuilds in a row do not pile up adverts. With SPECIAL
  // filled, only the daily job remains.
  EXPECT_EQ(scheduler.size(), 2u);
  t.write("special/s.mp4");
  rebuild();
  EXPECT_EQ(scheduler.size(), 1u);
  // Moves from 10:00 to exactly 12:00, when the daily job is due.
  pump_after(2h);
  EXPECT_EQ(daily_runs, 1);
}

// The settings play a period below one minute every minute, with their own
// warning; the scheduling line shows the period as the settings give it.
TEST_F(RebuildTest, APeriodBelowOneMinuteIsPlayedEveryMinute) {
  const struct {
    Value period;
    std::string shown;
  } cases[] = {{0.5, "0"}, {-5, "-5"}};
  t.write("primary/p.mp4");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.period.repr());
    testing::TempFolder folder;
    const std::string path = folder.path().string();
    const std::string file = folder.write("x.mp4");
    Playlist short_adverts(clock, options("ADS", SourceMixing::CHAIN));
    Strings read_warnings;
    short_adverts.add_source(read_source(
        Value::mapping({{"path", path}, {"play_every_minutes", c.period}}), read_warnings));
    Rebuild short_rebuild(primary, special, short_adverts, rebuild_events_queue,
                          periodic_items_queue, scheduler);
    log.clear();
    short_rebuild();
    const std::string warning = "The advert period of " + path + " is " + c.shown +
                                " minute(s), which is below one minute; playing its files every "
                                "minute instead.";
    EXPECT_EQ(read_warnings, Strings{warning});
    EXPECT_EQ(program_lines(),
              Strings{"Scheduling " + file + " to run every " + c.shown + " minute(s)."});

    // Not at every pass of the job pump: once a minute.
    pump_after(1s);
    EXPECT_EQ(take_adverts(), Strings{});
    pump_after(59s);
    EXPECT_EQ(take_adverts(), Strings{file});
    pump_after(30s);
    EXPECT_EQ(take_adverts(), Strings{});
    pump_after(30s);
    EXPECT_EQ(take_adverts(), Strings{file});

    log.clear();
    short_rebuild();
    EXPECT_EQ(program_warnings(), Strings{});
    EXPECT_EQ(scheduler.size(), 1u);
    scheduler.clear(advert_tag(0));
    take_rebuilds();
  }
}

TEST_F(RebuildTest, AnOverlongPeriodIsCutToTheLongestOne) {
  t.write("primary/p.mp4");
  testing::TempFolder folder;
  const std::string file = folder.write("x.mp4");
  Playlist long_adverts(clock, options("ADS", SourceMixing::CHAIN));
  // The value is 2 to the power of 40, or 1099511627776, too large for a 32-bit int. The literal
  // is widened before the shift for that reason. The log line shows it in full, while the job runs
  // by the cut period.
  long_adverts.add_source(source(Value::mapping(
      {{"path", folder.path().string()}, {"play_every_minutes", int64_t{1} << 40}})));
  Rebuild long_rebuild(primary, special, long_adverts, rebuild_events_queue, periodic_items_queue,
                       scheduler);
  long_rebuild();
  EXPECT_EQ(program_lines(), Strings{"Scheduling " + file +
                                     " to run every 1099511627776 "
                                     "minute(s)."});
  ASSERT_EQ(scheduler.size(), 1u);
  // The clock has not moved since the rebuild, so the distance from now to the next run is the
  // whole period.
  EXPECT_EQ(scheduler.next_run(), clock.now() + std::chrono::minutes(MAX_ADVERT_PERIOD));
}

TEST(EnqueueTest, PutsTheItemAtTheEndOfTheQueue) {
  asio::io_context context;
  Queue<PlaylistItem> queue(context.get_executor());
  auto source = std::make_shared<Source>();
  queue.put_nowait(PlaylistItem::make("/first.mp4", source));
  const PlaylistItem item = PlaylistItem::make("/second.mp4", source);
  enqueue(queue, item);
  ASSERT_EQ(queue.size(), 2u);
  // Takes the first item out, which leaves the enqueued one at the front for the next line to
  // compare as a whole.
  EXPECT_EQ(queue.get_nowait()->path, "/first.mp4");
  EXPECT_EQ(*queue.get_nowait(), item);
}

}  // namespace
}  // namespace corvane
