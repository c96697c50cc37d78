#include "station/wiring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "defaults/defaults.h"
#include "errors/error.h"
#include "events/run_events.h"
#include "loop/asio.h"
#include "service/notify.h"
#include "service/run_sinks.h"
#include "testing/fake_clock.h"
#include "testing/fake_vlc_web.h"
#include "testing/fake_web_server.h"
#include "testing/log_capture.h"
#include "testing/manager_socket.h"
#include "testing/metrics_reader.h"
#include "testing/temp_folder.h"
#include "vlc/errors.h"
#include "yaml/yaml.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::at;
using testing::FakeReply;
using testing::RecordedRequest;
using Strings = std::vector<std::string>;
using SteadyClock = std::chrono::steady_clock;

constexpr auto TODAY = std::chrono::year(2024) / std::chrono::March / 5;

// A request in short: "/" for the probe, "playlist" for a read of the
// playlist, else the command with its decoded input ("pl_empty",
// "in_play /a/b.mp4").
std::string describe(const RecordedRequest& r) {
  if (r.path != "/requests/playlist.json") return r.target;
  if (r.target.find('?') == std::string::npos) return "playlist";
  const auto query = r.target.substr(r.target.find('?') + 1);
  std::string command, input;
  std::size_t start = 0;
  while (start < query.size()) {
    const auto end = std::min(query.find('&', start), query.size());
    const auto part = query.substr(start, end - start);
    if (part.starts_with("command=")) command = part.substr(8);
    if (part.starts_with("input=")) input = testing::percent_decoded(part.substr(6));
    start = end + 1;
  }
  return input.empty() ? command : command + " " + input;
}

// VLC's web interface as an already running VLC serves it: the probe finds
// "VideoLAN", commands are accepted, and entries last `length` seconds.
class FakeVLCWeb {
 public:
  ~FakeVLCWeb() { delay_ms = 0; }

  std::atomic<int> length{60};
  // Each request that comes in while this is set waits that long (or until
  // it is cleared) before it is answered.
  std::atomic<int> delay_ms{0};
  // Requests received and not answered yet.
  std::atomic<int> in_flight{0};

  int port() const { return _server.port(); }
  Strings requests() const {
    Strings out;
    for (const auto& r : _server.requests()) out.push_back(describe(r));
    return out;
  }

 private:
  testing::FakeVlcWeb _vlc;  // before the server, which calls it
  testing::FakeWebServer _server{[this](const RecordedRequest& r) -> FakeReply {
    ++in_flight;
    const auto until = SteadyClock::now() + std::chrono::milliseconds(delay_ms.load());
    while (delay_ms.load() > 0 && SteadyClock::now() < until) std::this_thread::sleep_for(10ms);
    --in_flight;
    _vlc.set_length(length.load());
    return _vlc.answer(r);
  }};
};

// Runs main_coro on its own event loop with the fake clock and settings
// whose VLC group points at a fake web interface.
class MainCoroTest : public ::testing::Test {
 protected:
  MainCoroTest() { clock.set_local(TODAY, at(10, 0)); }

  // Settings with the fake VLC, debug off, and `sources` (YAML lines of a
  // list, "$" standing for the temporary folder), then the further settings
  // `more`; the run reports to `extra_sinks` and to the run's own sinks
  // (the metrics file of the settings, the service manager at
  // `notify_socket`).
  void start(const std::string& sources, const std::string& more = "") {
    std::string text = sources + more;
    for (auto pos = text.find('$'); pos != std::string::npos; pos = text.find('$', pos)) {
      text.replace(pos, 1, t.path().string());
    }
    const std::string yaml =
        "debug: false\nvlc: {host: 127.0.0.1, port: " + std::to_string(vlc->port()) +
        ", password: pw}\nsources:\n" + text;
    config = read_config(merge_config(parse_yaml(yaml), defaults_table(false, Platform::OTHER)));
    sinks = std::make_unique<RunSinks>(clock, config->metrics_file, ServiceNotifier(notify_socket));
    std::vector<RunEvents*> all = extra_sinks;
    all.push_back(&sinks->events());
    events = std::make_unique<RunEventsFanOut>(std::move(all));
    asio::co_spawn(context(), main_coro(*config, clock, *events),
                   [loop = loop.get()](std::exception_ptr e) {
                     loop->ended = true;
                     loop->failure = e;
                   });
  }

  // Drops the loop with every task still waiting on it, for the next case
  // of a table.
  void reset() {
    loop = std::make_unique<Loop>();
    log.clear();
  }

  asio::io_context& context() { return loop->context; }
  bool ended() const { return loop->ended; }
  std::exception_ptr failure() const { return loop->failure; }

  // Runs the loop until `done` holds or main_coro ends; fails the test when
  // neither happens within 15 seconds.
  void run_until(const std::function<bool()>& done) {
    const auto limit = SteadyClock::now() + 15s;
    while (!done() && !ended() && SteadyClock::now() < limit) context().run_for(10ms);
    ASSERT_TRUE(done()) << "gave up waiting; lines so far:\n"
                        << ::testing::PrintToString(lines()) << "\nrequests so far:\n"
                        << ::testing::PrintToString(vlc ? vlc->requests() : Strings{});
  }
  void run_until_line(const std::string& line) {
    run_until([&] { return count(line) > 0; });
  }
  void run_until_ended() {
    run_until([&] { return ended(); });
  }
  void run_for(std::chrono::milliseconds d) { context().run_for(d); }

  // The lines of the general log and the program logger, without the
  // component logs (job scheduler, folder watchers).
  Strings lines() const {
    Strings out;
    for (const auto& r : log.records()) {
      if (r.logger.empty() || r.logger == "corvane") out.push_back(r.message);
    }
    return out;
  }
  // The lines from the first one equal to `first` on.
  Strings lines_from(const std::string& first) const {
    const Strings all = lines();
    const auto it = std::find(all.begin(), all.end(), first);
    return Strings(it, all.end());
  }
  std::size_t count(const std::string& line) const {
    const Strings all = lines();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
  }
  // The requests from the `skip`th on.
  Strings requests_after(std::size_t skip) const {
    const Strings all = vlc->requests();
    return Strings(all.begin() + static_cast<std::ptrdiff_t>(std::min(skip, all.size())),
                   all.end());
  }

  std::string built(const std::string& name, const Strings& paths, int sources = 1) const {
    std::string line = "Playlist " + name + " has been built from " + std::to_string(sources) +
                       " source(s) and " + std::to_string(paths.size()) + " file(s).";
    for (const auto& p : paths) line += "\n\t" + p;
    return line;
  }

  testing::LogCapture log;
  testing::FakeClock clock;
  testing::TempFolder t;
  std::unique_ptr<FakeVLCWeb> vlc = std::make_unique<FakeVLCWeb>();
  std::optional<Config> config;
  std::string notify_socket;
  std::vector<RunEvents*> extra_sinks;
  std::unique_ptr<RunSinks> sinks;
  std::unique_ptr<RunEventsFanOut> events;
  struct Loop {
    asio::io_context context;
    bool ended = false;
    std::exception_ptr failure;
  };
  // Goes first, with every task still waiting on it.
  std::unique_ptr<Loop> loop = std::make_unique<Loop>();
};

TEST_F(MainCoroTest, StartsWithTheLauncherTheFirstRebuildTheTimetableAndThenPlays) {
  const std::string a = t.write("main/a.mp4");
  const std::string b = t.write("main/b.mp4");
  start("  - {path: $/main, item_play_duration: 60}\n");
  // The line comes after VLC's reply to the third request, so waiting for
  // the requests alone would look at the log too early.
  run_until_line("Playing " + a + " for 60 seconds.");

  EXPECT_EQ(lines(),
            (Strings{"Found existing VLC instance.", built("PRIMARY", {a, b}),
                     "Playlist SPECIAL is empty.", "Playlist ADS is empty.",
                     "Rebuilds will run at: 00:00.", "Playing " + a + " for 60 seconds."}));
  EXPECT_EQ(vlc->requests(), (Strings{"/", "pl_empty", "in_play " + a}));
  EXPECT_FALSE(ended());
}

TEST_F(MainCoroTest, TheTimetableHoldsMidnightAndEveryWindowEdgeOnce) {
  const struct {
    std::string sources;
    std::string line;
  } cases[] = {
      {"  - {path: $/p, playing_time: '08:00-12:00'}\n"
       "  - {path: $/s, special: true, playing_time: '12:00-14:00'}\n",
       "Rebuilds will run at: 00:00, 08:00, 12:00, 14:00."},
      {"  - {path: $/p, playing_time: '22:00-00:00'}\n", "Rebuilds will run at: 00:00, 22:00."},
      {"  - {path: $/a, play_every_minutes: 5, playing_time: '13:30-06:00'}\n"
       "  - {path: $/p, playing_time: '00:00-06:00'}\n",
       "Rebuilds will run at: 00:00, 06:00, 13:30."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sources);
    for (const char* f : {"p", "s", "a"}) t.make_folder(f);
    reset();
    start(c.sources);
    run_until([&] { return !lines_from(c.line).empty(); });
    const Strings from = lines_from(c.line);
    // Right after the first rebuild's lines.
    ASSERT_FALSE(from.empty());
    EXPECT_EQ(lines()[lines().size() - from.size() - 1], "Playlist ADS is empty.");
  }
}

TEST_F(MainCoroTest, EntriesAreRoutedAndEveryFolderIsWatched) {
  const std::string p1 = t.write("p/p1.mp4");
  const std::string a1 = t.write("a/a1.mp4");
  const std::string s = t.make_folder("s");
  start(
      "  - {path: $/s, special: true, play_every_minutes: 0}\n"
      "  - {path: $/a, play_every_minutes: 30}\n"
      "  - {path: $/p, item_play_duration: 60}\n");
  run_until_line("Playing " + p1 + " for 60 seconds.");
  EXPECT_EQ(
      lines(),
      (Strings{"Found existing VLC instance.", built("PRIMARY", {p1}), "Playlist SPECIAL is empty.",
               built("ADS", {a1}), "Scheduling " + a1 + " to run every 30 minute(s).",
               "Rebuilds will run at: 00:00.", "Playing " + p1 + " for 60 seconds."}));

  // An advert folder is watched, and a rebuild schedules the new file too.
  const std::string a2 = t.write("a/a2.mp4");
  run_until_line("Scheduling " + a2 + " to run every 30 minute(s).");
  run_until([&] { return count("Playing " + p1 + " for 60 seconds.") == 2; });
  EXPECT_EQ(lines_from("Changes detected in " + t.path().string() + "/a."),
            (Strings{"Changes detected in " + t.path().string() + "/a.", built("PRIMARY", {p1}),
                     "Playlist SPECIAL is empty.", built("ADS", {a1, a2}),
                     "Scheduling " + a1 + " to run every 30 minute(s).",
                     "Scheduling " + a2 + " to run every 30 minute(s).",
                     "Playing " + p1 + " for 60 seconds."}));

  // A file in the special folder takes over at once, and hands back when it
  // goes; the status is asked since that source sets no play time.
  std::size_t before = vlc->requests().size();
  const std::string s1 = t.write("s/s1.mp4");
  run_until_line("Playing " + s1 + " for 60 seconds.");
  EXPECT_EQ(lines_from("Changes detected in " + s + "."),
            (Strings{"Changes detected in " + s + ".", built("PRIMARY", {p1}),
                     built("SPECIAL", {s1}), "Playing SPECIAL playlist instead of everything else.",
                     "Playing " + s1 + " for 60 seconds."}));
  EXPECT_EQ(requests_after(before), (Strings{"pl_empty", "in_play " + s1, "playlist"}));

  before = vlc->requests().size();
  log.clear();
  fs::remove(s1);
  run_until_line("Playing " + p1 + " for 60 seconds.");
  EXPECT_EQ(lines(), (Strings{"Changes detected in " + s + ".", built("PRIMARY", {p1}),
                              "Playlist SPECIAL is empty.", built("ADS", {a1, a2}),
                              "Scheduling " + a1 + " to run every 30 minute(s).",
                              "Scheduling " + a2 + " to run every 30 minute(s).",
                              "Playing " + p1 + " for 60 seconds."}));
  EXPECT_EQ(requests_after(before), (Strings{"pl_empty", "in_play " + p1}));

  log.clear();
  const std::string p2 = t.write("p/p2.mp4");
  run_until_line("Playing " + p1 + " for 60 seconds.");
  EXPECT_EQ(lines()[0], "Changes detected in " + t.path().string() + "/p.");
  EXPECT_EQ(lines()[1], built("PRIMARY", {p1, p2}));
  EXPECT_FALSE(ended());
}

// Entries go where their values as read say: a quoted number routes as the
// number does. Values that are played otherwise are named once, when the
// playlists are made, and not again at later rebuilds or plays.
TEST_F(MainCoroTest, QuotedNumbersRouteAsTheyAreReadAndNormalisationsWarnOnce) {
  const std::string p1 = t.write("p/p1.mp4");
  const std::string q1 = t.write("q/q1.mp4");
  const std::string z1 = t.write("z/z1.mp4");
  const std::string h1 = t.write("h/h1.mp4");
  vlc->length = 1;
  start(
      "  - {path: $/p, item_play_duration: -5}\n"
      "  - {path: $/q, play_every_minutes: '15'}\n"
      "  - {path: $/z, play_every_minutes: '0'}\n"
      "  - {path: $/h, play_every_minutes: 0.5}\n");
  run_until([&] { return count("Playing " + z1 + " for 1 seconds.") >= 2; });
  const std::string negative = "The item play duration of " + t / "p" +
                               " is -5 seconds, which is negative; playing its files for their "
                               "own length instead.";
  const std::string short_period = "The advert period of " + t / "h" +
                                   " is 0 minute(s), which is below one minute; playing its "
                                   "files every minute instead.";
  const Strings all = lines();
  const Strings start_lines(all.begin(), all.begin() + 9);
  EXPECT_EQ(
      start_lines,
      (Strings{"Found existing VLC instance.", negative, short_period,
               built("PRIMARY", {p1, z1}, 2), "Playlist SPECIAL is empty.",
               built("ADS", {q1, h1}, 2), "Scheduling " + q1 + " to run every 15 minute(s).",
               "Scheduling " + h1 + " to run every 0 minute(s).", "Rebuilds will run at: 00:00."}));

  // A rebuild and further plays name them no more.
  t.write("p/p2.mp4");
  run_until_line("Changes detected in " + t.path().string() + "/p.");
  run_until([&] { return count("Scheduling " + h1 + " to run every 0 minute(s).") == 2; });
  EXPECT_EQ(count(negative), 1u);
  EXPECT_EQ(count(short_period), 1u);
  EXPECT_FALSE(ended());
}

TEST_F(MainCoroTest, ADailyRebuildRunsWhenTheClockPassesAWindowEdge) {
  clock.set_local(TODAY, at(11, 59, 59));
  const std::string p = t.write("p/p.mp4");
  const std::string s = t.write("s/s.mp4");
  start(
      "  - {path: $/p, item_play_duration: 60}\n"
      "  - {path: $/s, special: true, item_play_duration: 60, playing_time: '12:00-14:00'}\n");
  run_until_line("Playing " + p + " for 60 seconds.");
  EXPECT_EQ(count("Playlist SPECIAL is empty."), 1u);

  // Nothing falls due while the clock stands before the edge.
  run_for(1200ms);
  EXPECT_EQ(count("Playlist SPECIAL is empty."), 1u);

  std::size_t before = vlc->requests().size();
  clock.set_local(TODAY, at(12, 0, 0, 500'000));
  run_until_line("Playing " + s + " for 60 seconds.");
  EXPECT_EQ(lines_from(built("SPECIAL", {s})),
            (Strings{built("SPECIAL", {s}), "Playing SPECIAL playlist instead of everything else.",
                     "Playing " + s + " for 60 seconds."}));
  EXPECT_EQ(requests_after(before), (Strings{"pl_empty", "in_play " + s}));

  before = vlc->requests().size();
  clock.set_local(TODAY, at(14, 0, 0, 500'000));
  run_until([&] { return count("Playing " + p + " for 60 seconds.") == 2; });
  EXPECT_EQ(count("Playlist SPECIAL is empty."), 2u);
  EXPECT_EQ(requests_after(before), (Strings{"pl_empty", "in_play " + p}));
  EXPECT_FALSE(ended());
}

TEST_F(MainCoroTest, AClockStepRecomputesTheTimetableFromTheNewLocalTime) {
  clock.set_local(TODAY, at(12, 30));
  const std::string p = t.write("p/p.mp4");
  const std::string s = t.write("s/s.mp4");
  start(
      "  - {path: $/p, item_play_duration: 60}\n"
      "  - {path: $/s, special: true, item_play_duration: 60, playing_time: '12:00-14:00'}\n");
  run_until_line("Playing " + s + " for 60 seconds.");
  const std::string instead = "Playing SPECIAL playlist instead of everything else.";
  EXPECT_EQ(count(instead), 1u);

  // Set back to 11:00: the step is told, and the playlists are built at
  // once for 11:00, when the special folder's window is closed.
  clock.step(-std::chrono::minutes(90));
  run_until_line("The clock moved back by 90 minute(s); the timetable is recomputed.");
  run_until_line("Playing " + p + " for 60 seconds.");
  EXPECT_EQ(count(instead), 1u);
  EXPECT_EQ(lines_from("The clock moved back by 90 minute(s); the timetable is recomputed.")[1],
            built("PRIMARY", {p}));

  // The 12:00 rebuild had not run today, so it runs when the clock shows
  // 12:00 again; before the step it was due tomorrow.
  clock.advance(std::chrono::minutes(60) + 500ms);
  run_until([&] { return count(instead) == 2; });
  EXPECT_EQ(count("The clock moved back by 90 minute(s); the timetable is recomputed."), 1u);
  EXPECT_FALSE(ended());
}

// A file whose name the date pattern matches but which gives no date, met
// by a rebuild at run time, is skipped with one error line; the run goes on.
TEST_F(MainCoroTest, ABadNameMetAtRunTimeIsSkippedAndTheRunGoesOn) {
  const struct {
    const char* name;
    bool by_daily_job;  // else by the folder's watch
  } cases[] = {{"watch", false}, {"daily job", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    clock.set_local(TODAY, at(23, 59, 59));
    const std::string kept = t.write(std::string(c.name) + "/kept/k.mp4");
    const std::string dated = t.make_folder(std::string(c.name) + "/dated");
    // The daily job meets the file when the folder's window opens at midnight.
    const std::string bad = dated + "/01-02 x.mp4";
    if (c.by_daily_job) t.write(std::string(c.name) + "/dated/01-02 x.mp4");
    start("  - {path: " + dated + ", item_play_duration: 60" +
          (c.by_daily_job ? ", playing_time: '00:00-01:00'" : "") +
          "}\n  - {path: " + fs::path(kept).parent_path().string() + "}\n" +
          "filename_with_a_date_pattern: '(\\d\\d)-(\\d\\d) '\n");
    run_until_line(c.by_daily_job ? "Rebuilds will run at: 00:00, 01:00."
                                  : "Rebuilds will run at: 00:00.");

    if (c.by_daily_job) {
      run_for(1200ms);
      ASSERT_FALSE(ended());
      clock.set_local(
          std::chrono::year_month_day(std::chrono::sys_days(TODAY) + std::chrono::days(1)),
          at(0, 0, 0, 500'000));
    } else {
      t.write(std::string(c.name) + "/dated/01-02 x.mp4");
    }
    const std::string skipped = "Skipping: " + bad +
                                " (reason: the date pattern '(\\d\\d)-(\\d\\d) ' has 2 "
                                "group(s); it needs the day, month and year in groups 1 to 3).";
    run_until_line(skipped);
    run_until_line("Playing " + kept + " for 60 seconds.");
    EXPECT_FALSE(ended());
  }
}

// A folder that goes away while corvane runs plays as empty, with one
// warning however many rebuilds meet it, and plays again once it is back.
TEST_F(MainCoroTest, AFolderRemovedAtRunTimePlaysAsEmptyUntilItIsBack) {
  clock.set_local(TODAY, at(23, 59, 59));
  const std::string g = t.write("gone/g.mp4");
  const std::string k = t.write("kept/k.mp4");
  const std::string gone = t.path().string() + "/gone";
  start("  - {path: $/gone, item_play_duration: 60}\n  - {path: $/kept, item_play_duration: 60}\n");
  run_until_line("Playing " + g + " for 60 seconds.");

  const std::string warning =
      gone +
      " is missing or unreadable (No such file or directory); it plays as empty until it "
      "is back.";
  fs::remove_all(gone);
  run_until_line(warning);
  run_until_line("Playing " + k + " for 60 seconds.");
  // The daily rebuild meets the missing folder again: no second warning.
  clock.set_local(std::chrono::year_month_day(std::chrono::sys_days(TODAY) + std::chrono::days(1)),
                  at(0, 0, 0, 500'000));
  run_until([&] { return count(built("PRIMARY", {k}, 2)) >= 3; });
  run_for(1500ms);
  EXPECT_EQ(count(warning), 1u);
  EXPECT_FALSE(ended());

  log.clear();
  const std::string back = t.write("gone/back.mp4");
  run_until_line("Playing " + back + " for 60 seconds.");
  EXPECT_EQ(lines_from(gone + " is back; watching it again."),
            (Strings{gone + " is back; watching it again.", built("PRIMARY", {back, k}, 2),
                     "Playlist SPECIAL is empty.", "Playlist ADS is empty.",
                     "Playing " + back + " for 60 seconds."}));
  EXPECT_FALSE(ended());
}

TEST_F(MainCoroTest, ABadSourceEntryFailsTheRunAfterTheLaunch) {
  t.make_folder("p");
  start("  - {path: $/p, playing_time: '25:00-26:00'}\n");
  run_until_ended();
  ASSERT_TRUE(failure());
  try {
    std::rethrow_exception(failure());
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Invalid <playing_time> of source " + (t / "p") +
                  ": 25:00 in '25:00-26:00' is not a time of day from 00:00 to 23:59.");
  }
  EXPECT_EQ(lines(), Strings{"Found existing VLC instance."});
  EXPECT_EQ(vlc->requests(), Strings{"/"});
}

TEST_F(MainCoroTest, ARunningVLCThatGoesAwayIsNoticedAtThePlayersNextRequest) {
  const std::string a = t.write("p/a.mp4");
  start("  - {path: $/p, item_play_duration: 60}\n");
  run_until_line("Playing " + a + " for 60 seconds.");
  const int port = vlc->port();
  vlc.reset();
  // The exit watch has nothing to watch: the run goes on until the player
  // loop asks something, here after a rebuild.
  run_for(300ms);
  ASSERT_FALSE(ended());
  t.write("p/b.mp4");
  run_until_ended();
  ASSERT_TRUE(failure());
  try {
    std::rethrow_exception(failure());
  } catch (const VLCRequestError& e) {
    EXPECT_TRUE(
        std::string(e.what()).starts_with("Request to http://127.0.0.1:" + std::to_string(port) +
                                          "/requests/playlist.json?command=pl_empty& failed: "))
        << e.what();
  }
}

TEST_F(MainCoroTest, FolderChangesAreNoticedWhileARequestToVLCIsSlow) {
  const std::string a = t.write("p/a.mp4");
  vlc->length = 1;
  start("  - {path: $/p}\n");
  run_until_line("Playing " + a + " for 1 seconds.");
  // The player asks for the status again about every 1.25 s; from now on
  // VLC takes 5 s to answer.
  vlc->delay_ms = 5000;
  run_until([&] { return vlc->in_flight.load() > 0; });
  const std::string b = t.write("p/b.mp4");
  run_until_line("Changes detected in " + (t / "p") + ".");
  EXPECT_GT(vlc->in_flight.load(), 0) << "the change was seen only after VLC answered";
  // The rebuild is a task of its own, which lists the folder off the loop.
  run_until([&] { return count(built("PRIMARY", {a, b})) > 0; });
  EXPECT_GT(vlc->in_flight.load(), 0) << "the rebuild waited for VLC's answer";
  EXPECT_EQ(count(built("PRIMARY", {a, b})), 1u);
  vlc->delay_ms = 0;
}

TEST_F(MainCoroTest, MetricsAndTheServiceManagerHearOfEveryItemAndRebuild) {
  const std::string a = t.write("main/a.mp4");
  const std::string b = t.write("main/b.mp4");
  testing::ManagerSocket manager(t / "notify");
  ASSERT_TRUE(manager.bound());
  notify_socket = manager.name();
  const std::string metrics = t / "corvane.prom";
  start("  - {path: $/main, item_play_duration: 1}\n", "metrics_file: $/corvane.prom\n");
  run_until([&] { return count("Playing " + b + " for 1 seconds.") == 1; });
  const std::string c = t.write("main/c.mp4");
  run_until_line("Playing " + c + " for 1 seconds.");

  std::size_t played = 0;
  Strings statuses;
  for (const auto& line : lines()) {
    if (!line.starts_with("Playing ")) continue;
    ++played;
    const auto name = line.substr(line.rfind('/') + 1, line.find(" for ") - line.rfind('/') - 1);
    statuses.push_back("STATUS=Playing " + name + " (1 s) from PRIMARY; next rebuild 00:00");
  }
  // READY=1 goes out with the first item, once; then a status per item.
  Strings expected = {"READY=1"};
  expected.insert(expected.end(), statuses.begin(), statuses.end());
  EXPECT_EQ(manager.received(), expected);

  const testing::ParsedMetrics parsed = testing::parse_metrics_file(metrics);
  ASSERT_EQ(parsed.status, 0) << parsed.output;
  auto sample = [&](const std::string& prefix) {
    for (const auto& s : parsed.samples) {
      if (s.starts_with(prefix + " ")) return s.substr(prefix.size() + 1);
    }
    return std::string("absent");
  };
  EXPECT_EQ(sample("corvane_up{}"), "1.0");
  EXPECT_EQ(sample("corvane_items_played_total{playlist=PRIMARY}"), std::to_string(played) + ".0");
  EXPECT_EQ(sample("corvane_items_played_total{playlist=ADS}"), "0.0");
  EXPECT_EQ(sample("corvane_rebuilds_total{reason=start}"), "1.0");
  EXPECT_EQ(sample("corvane_rebuilds_total{reason=change}"), "1.0");
  EXPECT_EQ(sample("corvane_rebuilds_total{reason=timetable}"), "0.0");
  EXPECT_EQ(sample("corvane_playlist_items{playlist=PRIMARY}"), "3.0");
  EXPECT_EQ(sample("corvane_vlc_request_failures_total{}"), "0.0");
  // The probe goes by the launcher; every request after it is counted:
  // pl_empty and an in_play per item, a pl_empty more for the rebuild.
  const std::size_t requests = vlc->requests().size() - 1;
  EXPECT_EQ(sample("corvane_vlc_request_duration_seconds_count{}"),
            std::to_string(requests) + ".0");

  // When the run is over (the program says so), the file says so.
  reset();
  events->stopping();
  EXPECT_EQ(testing::parse_metrics_file(metrics).samples.front(), "corvane_up{} 0.0");
}

TEST_F(MainCoroTest, WithNothingToPlayTheServiceManagerHearsThatTheRunWaits) {
  t.make_folder("main");
  testing::ManagerSocket manager(t / "notify");
  ASSERT_TRUE(manager.bound());
  notify_socket = manager.name();
  start("  - {path: $/main}\n");
  // The empty playlist is taken, VLC's emptied, and then the loop waits.
  run_until([&] { return vlc->requests().size() >= 3; });
  run_for(200ms);
  EXPECT_EQ(vlc->requests(), (Strings{"/", "pl_empty", "pl_empty"}));
  EXPECT_EQ(manager.received(), (Strings{"READY=1", "STATUS=Waiting for files to play"}));
}

// Moves the clock on when the first build has been reported, as a build of a
// large or network folder takes its time.
class SlowFirstBuild : public RunEvents {
 public:
  SlowFirstBuild(testing::FakeClock& clock, std::chrono::microseconds takes)
      : _clock(clock), _takes(takes) {}
  void built(const PlaylistsBuilt& build) override {
    if (build.reason == RebuildReason::START) _clock.advance(_takes);
  }

 private:
  testing::FakeClock& _clock;
  std::chrono::microseconds _takes;
};

TEST_F(MainCoroTest, AFirstBuildThatRunsAcrossARebuildTimeStillHasThatRebuildToday) {
  const std::string a = t.write("main/a.mp4");
  // Starts a tenth of a second before the window opens and ends after.
  clock.set_local(TODAY, at(7, 59, 59, 900'000));
  SlowFirstBuild slow(clock, 200ms);
  extra_sinks.push_back(&slow);
  start("  - {path: $/main, item_play_duration: 60, playing_time: '08:00-12:00'}\n");
  // The job pump finds the 08:00 rebuild due at its next turn.
  run_until_line("Playing " + a + " for 60 seconds.");

  EXPECT_EQ(lines(), (Strings{"Found existing VLC instance.", "Playlist PRIMARY is empty.",
                              "Playlist SPECIAL is empty.", "Playlist ADS is empty.",
                              "Rebuilds will run at: 00:00, 08:00, 12:00.", built("PRIMARY", {a}),
                              "Playlist SPECIAL is empty.", "Playlist ADS is empty.",
                              "Playing " + a + " for 60 seconds."}));
}

}  // namespace
}  // namespace corvane
