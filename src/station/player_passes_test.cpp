// The player loop on virtual time with what listens to its passes: the
// play log's rows and the screen's commands, each at the moment it comes.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "config/source_entry.h"
#include "service/play_log.h"
#include "station/player_loop.h"
#include "station/screen_switch.h"
#include "testing/log_capture.h"
#include "testing/temp_folder.h"
#include "testing/virtual_time.h"
#include "vlc/errors.h"

namespace corvane {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using Duration = Timers::Duration;

// A wall clock and a steady clock that run with the loop's virtual time,
// from 2027-01-02 14:05:03.250 at UTC+01:00; `step` moves the wall clock
// alone.
class VirtualClock : public Clock {
 public:
  // Keeps a reference, so `time` must outlive the clock; the fixture declares it first for that
  // reason.
  explicit VirtualClock(const testing::VirtualTime& time) : _time(time) {}
  system_clock::time_point now() const override {
    // The base is in UTC, 13:05:03.250, and to_local() adds the hour that makes it 14:05:03.250.
    // Virtual time 5 s therefore reads 14:05:08.250 local while `step` is zero.
    return sys_days(year(2027) / 1 / 2) + 13h + 5min + 3s + 250ms + step +
           duration_cast<system_clock::duration>(_time.now());
  }
  // The offset is a fixed hour, with no daylight saving. floor<days> finds the local midnight, and
  // what remains is the time of day in microseconds.
  LocalTime to_local(system_clock::time_point t) const override {
    const auto local = t + 1h;
    const auto day = floor<days>(local);
    return {year_month_day(day), duration_cast<microseconds>(local - day)};
  }
  // Leaves `step` out on purpose: moving the wall clock must not change a length measured between
  // two steady readings.
  steady_clock::time_point steady_now() const override {
    return steady_clock::time_point(_time.now());
  }

  // Added to each wall reading from the moment it is set; a negative value puts the wall clock
  // back.
  system_clock::duration step{};

 private:
  const testing::VirtualTime& _time;
};

// A player that answers at once, records "add <file name>" with the time,
// and fails the add of `failing` when set.
class RecordingPlayer : public MediaPlayer {
 public:
  explicit RecordingPlayer(const testing::VirtualTime& time, Strings& calls)
      : _time(time), _calls(calls) {}
  asio::awaitable<VLCReply> empty() override { co_return VLCReply{200, "{}", {}}; }
  asio::awaitable<AddedEntry> add(std::string path) override {
    // Cuts at the last slash or backslash. Without either, find_last_of gives npos, and npos + 1
    // wraps to 0, so the whole path is the name.
    const std::string name = path.substr(path.find_last_of("/\\") + 1);
    // Recorded before the failure check, so an add that throws still leaves its line in `calls`.
    _calls.push_back(stamp() + " add " + name);
    if (name == failing) throw VLCRequestError("Request failed: add " + name);
    // Braced initialisers are evaluated from left to right, so `{_id}` holds the value just
    // incremented: the first add gives 1 in both places.
    co_return AddedEntry{++_id, {_id}, std::nullopt};
  }
  asio::awaitable<AddedEntry> append(std::string path, std::vector<std::string>) override {
    _calls.push_back(stamp() + " append " + path.substr(path.find_last_of("/\\") + 1));
    co_return AddedEntry{++_id, {_id}, std::nullopt};
  }
  asio::awaitable<PlayModes> modes() override { co_return PlayModes{}; }
  asio::awaitable<VLCReply> toggle_repeat() override { co_return VLCReply{200, "{}", {}}; }
  asio::awaitable<VLCReply> toggle_loop() override { co_return VLCReply{200, "{}", {}}; }
  asio::awaitable<VLCReply> remove(int64_t) override { co_return VLCReply{200, "{}", {}}; }
  asio::awaitable<PlayerStatus> play_status() override { co_return PlayerStatus{}; }

  std::string stamp() const {
    // Whole milliseconds of virtual time since the start, with any fraction cut off.
    return std::to_string(duration_cast<milliseconds>(_time.now()).count());
  }
  // A bare file name, compared with the name after the last separator and not with the full path.
  std::string failing;

 private:
  const testing::VirtualTime& _time;
  Strings& _calls;
  int64_t _id = 0;
};

// Screen commands that take `takes` of virtual time, record "<name>" with
// the time they start, and give `reason`.
class RecordingCommands : public CommandRunner {
 public:
  RecordingCommands(testing::VirtualTime& time, Strings& calls) : _time(time), _calls(calls) {}
  asio::awaitable<std::string> run(const std::vector<std::string>& command,
                                   std::chrono::seconds limit) override {
    // The last word stands for the command, so {"xset", "off"} is recorded as "off". back() needs
    // at least one word, so an empty command must not get here.
    _calls.push_back(std::to_string(duration_cast<milliseconds>(_time.now()).count()) + " " +
                     command.back());
    limits.push_back(limit);
    // With `takes` at zero the coroutine goes straight on to its result, so whatever follows the
    // command carries the same millisecond.
    if (takes > Duration::zero()) co_await _time.wait(takes);
    co_return reason;
  }
  Duration takes{};
  // Given back as the result of the run; the failure test finds this text after the command line
  // in the logged warning.
  std::string reason;
  std::vector<seconds> limits;

 private:
  testing::VirtualTime& _time;
  Strings& _calls;
};

// Keeps the lines given to it.
class Lines : public PlayLogWriter {
 public:
  void append(std::string line) override { lines.push_back(std::move(line)); }
  Strings lines;
};

// Holds the player loop, the play log and the screen switch on one io_context and one virtual
// clock. The members are declared in the order they depend on each other: `time` needs `context`,
// the clock and the fakes need `time`, and `events` needs `clock` and `lines`. Moving one above
// what it refers to breaks the construction.
class PassesTest : public ::testing::Test {
 protected:
  // A playlist `name` of one source folder holding `files`, each played
  // `seconds`.
  Playlist& playlist(const std::string& folder, const Strings& files, int seconds,
                     const std::string& name = "PRIMARY") {
    // With no files this writes nothing, and make_folder() below still gives the source a folder,
    // which makes a playlist with nothing to play.
    for (const auto& f : files) t.write(folder + "/" + f);
    PlaylistOptions options;
    options.name = name;
    options.allowed_extensions = {".mp4"};
    auto p = std::make_unique<Playlist>(clock, options);
    Strings warnings;
    p->add_source(read_source(
        Value::mapping({{"path", t.make_folder(folder)}, {"item_play_duration", seconds}}),
        warnings));
    p->build();
    // The tests keep references and the queues keep raw pointers, so each playlist lives on the
    // heap, where its address stays the same when the vector grows.
    playlists.push_back(std::move(p));
    return *playlists.back();
  }

  // Call use_screen() first when a screen is wanted, then pass screen.get() as `hook`: the
  // switch's own coroutine starts from `screen`, but the loop reports its passes only to the hook
  // it is given.
  void start(PlayerHook* hook = nullptr) {
    if (screen) asio::co_spawn(context, screen->run(), asio::detached);
    asio::co_spawn(context,
                   player_coro(player, rebuilds, adverts, PlayerSettings{}, events, time, {}, hook),
                   [this](std::exception_ptr e) {
                     // As the run reports a failure that ends it.
                     if (e) events.run_failed();
                     // Set on a normal end too, when `e` is null; `ended` is what tells that the
                     // coroutine has finished.
                     failure = e;
                     ended = true;
                   });
  }
  void use_screen(ScreenSettings settings) {
    screen =
        std::make_unique<ScreenSwitch>(context.get_executor(), std::move(settings), commands, time);
  }
  // Runs `action` on the loop at `when`.
  void at(Duration when, std::function<void()> action) {
    // The lambda captures nothing and takes its state as parameters, because the closure is a
    // temporary that is gone before the wait ends, while parameters are kept in the coroutine
    // frame. `when` counts from the start of virtual time, so the wait is what is left of it at
    // the moment of the call.
    asio::co_spawn(
        context,
        [](testing::VirtualTime& time, Duration d,
           std::function<void()> act) -> asio::awaitable<void> {
          co_await time.wait(d);
          act();
        }(time, when - time.now(), std::move(action)),
        asio::detached);
  }
  // Takes an absolute moment, so a test can go in stages: run_to(29999ms) and then run_to(55s)
  // advances by 25001 ms.
  void run_to(Duration when) { time.advance(when - time.now()); }

  std::string path(const std::string& name) const { return t / name; }

  // The warnings of the program logger (the playlists' go elsewhere).
  Strings warnings() const {
    Strings out;
    for (const auto& r : log.records()) {
      if (r.logger == "corvane" && r.level == spdlog::level::warn) out.push_back(r.message);
    }
    return out;
  }

  testing::LogCapture log;
  testing::TempFolder t;
  asio::io_context context;
  testing::VirtualTime time{context};
  VirtualClock clock{time};
  Strings calls;  // the player's and the screen's, in order
  RecordingPlayer player{time, calls};
  RecordingCommands commands{time, calls};
  Lines lines;
  PlayLog events{clock, lines};
  std::unique_ptr<ScreenSwitch> screen;
  // Carries pointers without owning them; the playlists stay alive in `playlists`.
  Queue<Playlist*> rebuilds{context.get_executor()};
  Queue<PlaylistItem> adverts{context.get_executor()};
  std::vector<std::unique_ptr<Playlist>> playlists;
  bool ended = false;
  std::exception_ptr failure;
};

// The passes run 0-1 s for the advert, 1-3 s for a, 3-5 s for b, then c from 5, 8 and 11 s. c is
// added once, though it has three rows.
TEST_F(PassesTest, EveryPassIsARowWhenItEndsWithHowItEnded) {
  Playlist& main = playlist("main", {"a.mp4", "b.mp4"}, 2);
  Playlist& one = playlist("one", {"c.mp4"}, 3);
  Playlist& ads = playlist("ads", {"ad.mp4"}, 1, "ADS");
  // get_next() is dereferenced unchecked, which needs a playlist that has an item. The advert
  // plays before the main playlist although both are waiting at the start.
  adverts.put_nowait(*ads.get_next());
  rebuilds.put_nowait(&main);
  start();
  at(5s, [&] { rebuilds.put_nowait(&one); });
  // Falls 1.5 s into the third pass of c, which would have ended at 14 s, so the open row closes
  // as "stopped" with 1.500 seconds.
  at(12500ms, [&] { events.stopping(); });
  run_to(13s);
  const std::string m = path("main"), o = path("one"), a = path("ads");
  EXPECT_EQ(lines.lines,
            (Strings{"2027-01-02T14:05:03.250+01:00,2027-01-02T14:05:04.250+01:00,1.000,ADS," + a +
                         "," + path("ads/ad.mp4") + ",done\r\n",
                     "2027-01-02T14:05:04.250+01:00,2027-01-02T14:05:06.250+01:00,2.000,PRIMARY," +
                         m + "," + path("main/a.mp4") + ",done\r\n",
                     "2027-01-02T14:05:06.250+01:00,2027-01-02T14:05:08.250+01:00,2.000,PRIMARY," +
                         m + "," + path("main/b.mp4") + ",replaced\r\n",
                     // A one-item playlist follows itself: a row per pass.
                     "2027-01-02T14:05:08.250+01:00,2027-01-02T14:05:11.250+01:00,3.000,PRIMARY," +
                         o + "," + path("one/c.mp4") + ",done\r\n",
                     "2027-01-02T14:05:11.250+01:00,2027-01-02T14:05:14.250+01:00,3.000,PRIMARY," +
                         o + "," + path("one/c.mp4") + ",done\r\n",
                     "2027-01-02T14:05:14.250+01:00,2027-01-02T14:05:15.750+01:00,1.500,PRIMARY," +
                         o + "," + path("one/c.mp4") + ",stopped\r\n"}));
  // The rebuilt playlist came at 5 s, at the end of b's pass.
  EXPECT_EQ(calls, (Strings{"0 add ad.mp4", "1000 add a.mp4", "3000 add b.mp4", "5000 add c.mp4"}));
}

TEST_F(PassesTest, TheSecondsComeFromTheSteadyClockAndAFailureEndsTheOpenRow) {
  Playlist& main = playlist("main", {"a.mp4", "b.mp4"}, 2);
  player.failing = "b.mp4";
  rebuilds.put_nowait(&main);
  start();
  // Halfway through a's pass the wall clock goes back an hour. The row then ends at 13:05:05.250,
  // before its own start, and still counts 2.000 seconds.
  at(1s, [&] { clock.step = -1h; });
  run_to(3s);
  ASSERT_TRUE(ended);
  // The failure has already closed b's row, so this must add no further one.
  events.stopping();
  const std::string m = path("main");
  EXPECT_EQ(lines.lines,
            (Strings{"2027-01-02T14:05:03.250+01:00,2027-01-02T13:05:05.250+01:00,2.000,PRIMARY," +
                         m + "," + path("main/a.mp4") + ",done\r\n",
                     "2027-01-02T13:05:05.250+01:00,2027-01-02T13:05:05.250+01:00,0.000,PRIMARY," +
                         m + "," + path("main/b.mp4") + ",failed\r\n"}));
}

TEST_F(PassesTest, TheScreenGoesOffOnceAfterTheDelayAndOnBeforeTheNextItem) {
  Playlist& main = playlist("main", {"a.mp4"}, 10);
  Playlist& nothing = playlist("nothing", {}, 10);
  use_screen({.off_command = {"xset", "off"}, .on_command = {"xset", "on"}, .off_after = 60s});
  commands.takes = 3s;  // the item waits for the on command
  rebuilds.put_nowait(&main);
  start(screen.get());
  at(25s, [&] { rebuilds.put_nowait(&nothing); });  // nothing to play from here
  // A delay started again here would end at 140 s, after the item is back at 100 s, and the "off"
  // at 85 s would be missing.
  at(80s, [&] { rebuilds.put_nowait(&nothing); });  // still nothing: no new delay
  at(100s, [&] { rebuilds.put_nowait(&main); });    // switched off at 85 s
  // This delay would run out at 180 s; the item returns at 150 s, so neither an off nor an on
  // command runs in between.
  at(120s, [&] { rebuilds.put_nowait(&nothing); });
  at(150s, [&] { rebuilds.put_nowait(&main); });  // back before the delay ran out
  at(300s, [&] { rebuilds.put_nowait(&nothing); });
  run_to(370s);
  EXPECT_EQ(calls, (Strings{"0 on", "3000 add a.mp4", "85000 off", "100000 on", "103000 add a.mp4",
                            "150000 add a.mp4", "360000 off"}));
  // Two on and two off commands ran, each with a limit of 10 s.
  EXPECT_EQ(commands.limits, std::vector<seconds>(4, 10s));
  EXPECT_EQ(warnings(), Strings{});
}

TEST_F(PassesTest, AStartWithNothingToPlaySwitchesOffAfterTheDelay) {
  Playlist& nothing = playlist("nothing", {}, 10);
  Playlist& main = playlist("main", {"a.mp4"}, 10);
  use_screen({.off_command = {"off"}, .on_command = {"on"}, .off_after = 30s});
  rebuilds.put_nowait(&nothing);
  start(screen.get());
  at(50s, [&] { rebuilds.put_nowait(&main); });
  // Stops one millisecond before the delay ends, to show that nothing runs early, not even an on
  // command at the start.
  run_to(29999ms);
  EXPECT_EQ(calls, Strings{});
  run_to(55s);
  EXPECT_EQ(calls, (Strings{"30000 off", "50000 on", "50000 add a.mp4"}));
}

TEST_F(PassesTest, AnItemThatComesWhileTheOffCommandRunsWaitsForItThenForOn) {
  Playlist& nothing = playlist("nothing", {}, 10);
  Playlist& main = playlist("main", {"a.mp4"}, 10);
  use_screen({.off_command = {"off"}, .on_command = {"on"}, .off_after = 10s});
  commands.takes = 4s;
  rebuilds.put_nowait(&nothing);
  start(screen.get());
  // The off command runs from 10 to 14 s, so the item due at 12 s waits for it, then for the on
  // command from 14 to 18 s.
  at(12s, [&] { rebuilds.put_nowait(&main); });
  run_to(30s);
  EXPECT_EQ(calls, (Strings{"10000 off", "14000 on", "18000 add a.mp4"}));
}

TEST_F(PassesTest, ACommandThatFailsIsOneWarningAndTheItemPlays) {
  Playlist& main = playlist("main", {"a.mp4"}, 10);
  Playlist& nothing = playlist("nothing", {}, 10);
  use_screen({.off_command = {"/usr/bin/vcgencmd", "display_power", "0"},
              .on_command = {"/usr/bin/vcgencmd", "display_power", "1"},
              .off_after = 5s});
  commands.reason = "it exited with status 2";
  rebuilds.put_nowait(&main);
  start(screen.get());
  at(10s, [&] { rebuilds.put_nowait(&nothing); });
  run_to(20s);
  // "1" and "0" are the last words of the on and off commands. The item is added at 0 ms in spite
  // of the failed command, and the off command comes 5 s after the playlist empties at 10 s.
  EXPECT_EQ(calls, (Strings{"0 1", "0 add a.mp4", "15000 0"}));
  EXPECT_EQ(warnings(),
            (Strings{"Cannot switch the screen on with /usr/bin/vcgencmd display_power 1: it "
                     "exited with status 2.",
                     "Cannot switch the screen off with /usr/bin/vcgencmd display_power 0: it "
                     "exited with status 2."}));
  // A failed screen command must not end the player loop.
  EXPECT_FALSE(ended);
}

TEST_F(PassesTest, OnlyAnOnCommandRunsOnceAtTheStart) {
  Playlist& main = playlist("main", {"a.mp4"}, 10);
  Playlist& nothing = playlist("nothing", {}, 10);
  // With no off command nothing is recorded at 15 s, when the delay would be over, and the item
  // that returns at 30 s plays without a second "on".
  use_screen({.off_command = {}, .on_command = {"on"}, .off_after = 5s});
  rebuilds.put_nowait(&main);
  start(screen.get());
  at(10s, [&] { rebuilds.put_nowait(&nothing); });
  at(30s, [&] { rebuilds.put_nowait(&main); });
  run_to(35s);
  EXPECT_EQ(calls, (Strings{"0 on", "0 add a.mp4", "30000 add a.mp4"}));
}

}  // namespace
}  // namespace corvane
