#include "station/player_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/source_entry.h"
#include "loop/asio.h"
#include "testing/fake_clock.h"
#include "testing/fake_vlc_web.h"
#include "testing/fake_web_server.h"
#include "testing/log_capture.h"
#include "testing/temp_folder.h"
#include "testing/virtual_time.h"
#include "vlc/client.h"
#include "vlc/errors.h"
#include "vlc/percent_encode.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using Duration = Timers::Duration;

// A media player that answers at once and records each call ("empty",
// "add <path>", "append <path> [<option>]", "delete <id>", "status",
// "modes", "repeat", "loop") with the time it came, on the test's virtual time,
// since `origin`. Entries are numbered from 3 up. With `keeps_entries` its
// playlist works like VLC's: an add's answer lists every entry and the
// one that played before the new one takes over; without, it lists only
// the new entry.
//
// With `plays` it models VLC's playing on the virtual time: every answer
// lists the playlist; an entry plays for the length `lengths_of` gives its
// file name (a still: its ":image-duration=N" option, else for ever) and
// reports it cut down to whole seconds; at its end it starts again under
// repeat, else the next entry plays. A file named in `unplayable` is
// passed over to the next entry at once, or stays current when none is,
// reporting `unplayable_duration`; "vlc://nop" ends at once too.
class FakePlayer : public MediaPlayer {
 public:
  struct Call {
    std::string what;
    Duration at;
  };

  asio::awaitable<VLCReply> empty() override {
    record("empty");
    entries.clear();
    models.clear();
    current.reset();
    co_return VLCReply{200, "{}", {}};
  }
  asio::awaitable<AddedEntry> add(std::string path) override {
    record("add " + path);
    advance();
    const int64_t id = next_id++;
    entries.push_back(id);
    models[id] = {path, still_length(path, {})};
    started = now();
    stopped = false;
    if (plays) {
      const AddedEntry added{id, entries, current};
      current = id;
      co_return added;
    }
    AddedEntry added{id, keeps_entries ? entries : std::vector<int64_t>{id}, current};
    current = id;
    if (!replies.empty()) {
      added = replies.front();
      replies.pop_front();
    }
    co_return added;
  }
  asio::awaitable<AddedEntry> append(std::string path, std::vector<std::string> options) override {
    std::string call = "append " + path;
    for (const auto& o : options) call += " " + o;
    record(call);
    advance();
    const int64_t id = next_id++;
    entries.push_back(id);
    models[id] = {path, still_length(path, options)};
    co_return AddedEntry{id, entries, current};
  }
  asio::awaitable<PlayModes> modes() override {
    record("modes");
    co_return PlayModes{repeat, loop};
  }
  asio::awaitable<VLCReply> toggle_loop() override {
    record("loop");
    advance();
    loop = !loop;
    co_return VLCReply{200, "{}", {}};
  }
  asio::awaitable<VLCReply> toggle_repeat() override {
    record("repeat");
    advance();
    repeat = !repeat;
    co_return VLCReply{200, "{}", {}};
  }
  asio::awaitable<VLCReply> remove(int64_t id) override {
    record("delete " + std::to_string(id));
    advance();
    // As in VLC, deleting the entry that plays stops playback.
    if (current == id) current.reset();
    std::erase(entries, id);
    models.erase(id);
    co_return VLCReply{200, "{}", {}};
  }
  asio::awaitable<PlayerStatus> play_status() override {
    record("status");
    if (plays) {
      advance();
      PlayerStatus s;
      s.current_id = current;
      s.listed = entries;
      if (current) {
        const double d = reported(*current);
        s.opened = d != -1;
        s.length = std::max(d, 0.0);
      }
      co_return s;
    }
    PlayerStatus s;
    s.length = length;
    s.current_id = current;
    if (!lengths.empty()) {
      s.length = lengths.front();
      lengths.pop_front();
    }
    co_return s;
  }

  const testing::VirtualTime* time = nullptr;
  Duration origin{};
  std::vector<Call> calls;
  bool keeps_entries = false;
  // The length that play_status() reports, unless `lengths` holds one:
  // those are given first, one per call.
  double length = 0;
  std::deque<double> lengths;
  // Answers to add() given instead of the playlist's, first to last.
  std::deque<AddedEntry> replies;
  std::vector<int64_t> entries;  // the player's playlist
  std::optional<int64_t> current;
  int64_t next_id = 3;
  // The call (counted from 0) that fails with VLCRequestError; -1: none.
  int failing_call = -1;
  // The model of VLC's playing.
  bool plays = false;
  bool repeat = true;
  bool loop = false;
  std::map<std::string, double> lengths_of;  // by file name
  std::set<std::string> unplayable;          // file names
  double unplayable_duration = 0;
  // How much sooner than its image time VLC ends a still (about 60 ms
  // for two seconds); its playlist still tells the whole time.
  double still_early = 0;

 private:
  struct Model {
    std::string path;
    double still = -1;  // a still's time from its option; -1: none
  };
  std::map<int64_t, Model> models;
  Duration started{};
  bool stopped = false;

  Duration now() const { return time->now() - origin; }
  static std::string name_of(const std::string& path) {
    return path.substr(path.find_last_of("/\\") + 1);
  }
  static double still_length(const std::string& path, const std::vector<std::string>& options) {
    if (!path.ends_with(".png")) return -1;
    for (const auto& o : options) {
      if (o.starts_with(":image-duration=")) return std::stod(o.substr(16));
    }
    return 1e9;
  }
  bool passed_over(int64_t id) const {
    const std::string& path = models.at(id).path;
    return path == "vlc://nop" || unplayable.count(name_of(path)) != 0;
  }
  double true_length(int64_t id) const {
    const Model& m = models.at(id);
    if (m.still >= 0) return m.still - still_early;
    const auto found = lengths_of.find(name_of(m.path));
    return found == lengths_of.end() ? 1e9 : found->second;
  }
  double reported(int64_t id) const {
    if (models.at(id).path == "vlc://nop") return 0;
    if (passed_over(id)) return unplayable_duration;
    if (models.at(id).still >= 0) return std::floor(models.at(id).still);
    return std::floor(true_length(id));
  }
  // Plays on to the present.
  void advance() {
    if (!plays) return;
    while (!stopped && current && models.count(*current) != 0) {
      const auto at = std::find(entries.begin(), entries.end(), *current);
      const bool has_next = at != entries.end() && at + 1 != entries.end();
      double seconds = 0;
      if (!passed_over(*current)) {
        seconds = true_length(*current);
        const Duration end =
            started + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
        if (now() < end) return;
        if (repeat) {
          started = end;
          continue;
        }
        started = end;
      }
      if (!has_next) {
        stopped = true;
        return;
      }
      current = *(at + 1);
    }
  }

  void record(const std::string& what) {
    calls.push_back({what, time->now() - origin});
    if (static_cast<int>(calls.size()) - 1 == failing_call) {
      throw VLCRequestError("Request to http://127.0.0.1:1/requests/playlist.json failed: " + what);
    }
  }
};

// Records the passes of the loop, "<ms> start <file name> <playlist>",
// "<ms> done" (or "replaced") and "<ms> unplayed", on `player`'s time.
class PassRecorder : public RunEvents {
 public:
  explicit PassRecorder(const FakePlayer& player) : _player(player) {}

  void pass_started(const PassStarted& pass) override {
    record("start " + pass.path.substr(pass.path.find_last_of("/\\") + 1) + " " + pass.playlist);
  }
  void pass_ended(PassEnd end) override {
    record(end == PassEnd::REPLACED ? "replaced" : end == PassEnd::DONE ? "done" : "other");
  }
  void pass_unplayed() override { record("unplayed"); }

  Strings passes;

 private:
  // Cases that drive another player leave `_player` without a time.
  void record(const std::string& what) {
    if (_player.time == nullptr) return;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(_player.time->now() - _player.origin);
    passes.push_back(std::to_string(ms.count()) + " " + what);
  }
  const FakePlayer& _player;
};

class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() {
    settings.playlist_extensions = {".xspf"};
    settings.image_play_duration = 1s;
  }

  // A playlist named `name`, built from one source folder `folder` holding
  // the files `files` (written now), whose items play `duration` (the
  // item_play_duration of the settings, read as the settings are).
  Playlist& playlist(const std::string& folder, const Strings& files, Value duration,
                     const std::string& name = "PRIMARY") {
    for (const auto& f : files) t.write(folder + "/" + f);
    PlaylistOptions options;
    options.name = name;
    options.allowed_extensions = {".mp4", ".png", ".xspf", ".m3u"};
    auto p = std::make_unique<Playlist>(clock, options);
    Value entry = Value::mapping({{"path", t.make_folder(folder)}});
    if (!duration.is_none()) entry.set("item_play_duration", std::move(duration));
    Strings warnings;
    p->add_source(read_source(entry, warnings));
    p->build();
    playlists.push_back(std::move(p));
    return *playlists.back();
  }

  std::string path(const std::string& name) const { return t / name; }

  // Starts the player loop on the loop's virtual time; times count from here.
  void start() {
    player.time = &loop->time;
    player.origin = loop->time.now();
    start_against(player);
  }
  // Starts the player loop against `vlc` on the loop's virtual time.
  void start_against(MediaPlayer& vlc) {
    asio::co_spawn(loop->context,
                   player_coro(vlc, rebuild_events_queue(), periodic_items_queue(), settings,
                               events, loop->time, rebuild_now),
                   [loop = loop.get()](std::exception_ptr e) {
                     loop->ended = true;
                     loop->failure = e;
                   });
  }

  // Forgets the loop, with the player loop still waiting on it, and the
  // calls and lines so far: for the next case of a table.
  void reset() {
    loop = std::make_unique<Loop>();
    player = FakePlayer();
    log.clear();
  }

  Queue<Playlist*>& rebuild_events_queue() { return loop->rebuild_events_queue; }
  Queue<PlaylistItem>& periodic_items_queue() { return loop->periodic_items_queue; }

  // Runs `action` on the loop `when` after the start.
  void at(Duration when, std::function<void()> action) {
    asio::co_spawn(
        loop->context,
        [](testing::VirtualTime& time, Duration d,
           std::function<void()> act) -> asio::awaitable<void> {
          co_await time.wait(d);
          act();
        }(loop->time, player.origin + when - loop->time.now(), std::move(action)),
        asio::detached);
  }

  // Runs the loop, letting the time pass, until `done` holds (or the loop
  // ends, or ten minutes pass), and stops the time there.
  void run_until(const std::function<bool()>& done) {
    loop->time.run_until([&] { return done() || loop->ended; }, 10min);
    ASSERT_TRUE(done()) << "gave up waiting; calls so far: " << ::testing::PrintToString(names());
  }
  void run_until_calls(std::size_t n) {
    run_until([&] { return player.calls.size() >= n; });
  }
  void run_for(Duration d) { loop->time.advance(d); }

  Strings names() const {
    Strings out;
    for (const auto& c : player.calls) out.push_back(c.what);
    return out;
  }

  // Checks that call `i` came `when` after the start.
  void expect_time(std::size_t i, Duration when) const {
    ASSERT_LT(i, player.calls.size());
    EXPECT_EQ(player.calls[i].at, when) << player.calls[i].what;
  }

  // The lines of the program logger, in order; only those of `level` when
  // one is given.
  Strings program_lines(std::optional<spdlog::level::level_enum> level = std::nullopt) const {
    Strings out;
    for (const auto& r : log.records()) {
      if (r.logger == "corvane" && (!level || r.level == *level)) out.push_back(r.message);
    }
    return out;
  }

  std::string playing(const std::string& name, int seconds) const {
    return "Playing " + path(name) + " for " + std::to_string(seconds) + " seconds.";
  }

  // Starts the player loop on a playlist of `files` in the folder "main"
  // (with `duration`, as playlist() takes it), runs it until every file has
  // been added and its length asked once, and checks that the calls were
  // "empty", then "add <file>" and "status" for each file in turn.
  void play_asking_each_length(const Strings& files, Value duration) {
    Strings expected{"empty"};
    for (const auto& f : files) {
      expected.push_back("add " + path("main/" + f));
      expected.push_back("status");
    }
    Playlist& p = playlist("main", files, std::move(duration));
    rebuild_events_queue().put_nowait(&p);
    start();
    run_until_calls(expected.size());
    EXPECT_EQ(names(), expected);
  }

  testing::LogCapture log;
  testing::FakeClock clock;
  testing::TempFolder t;
  FakePlayer player;
  PlayerSettings settings;
  PassRecorder events{player};
  std::function<void()> rebuild_now;  // the loop's rebuild hook; none by default
  std::vector<std::unique_ptr<Playlist>> playlists;

  // The event loop, its time and the queues; the queues go before the loop.
  struct Loop {
    asio::io_context context;
    testing::VirtualTime time{context};
    Queue<Playlist*> rebuild_events_queue{context.get_executor()};
    Queue<PlaylistItem> periodic_items_queue{context.get_executor()};
    bool ended = false;
    std::exception_ptr failure;
  };
  std::unique_ptr<Loop> loop = std::make_unique<Loop>();
};

TEST_F(PlayerTest, EmptiesOnceAtStartAndGivesEachItemForItsFixedPlayTime) {
  Playlist& p = playlist("main", {"a.mp4", "b.mp4"}, 1);
  rebuild_events_queue().put_nowait(&p);
  start();
  run_until_calls(3);
  run_for(300ms);

  // A fixed play time needs nothing from the player.
  EXPECT_EQ(names(), (Strings{"empty", "add " + path("main/a.mp4"), "add " + path("main/b.mp4")}));
  expect_time(1, 0s);
  expect_time(2, 1s);
  EXPECT_EQ(program_lines(), (Strings{playing("main/a.mp4", 1), playing("main/b.mp4", 1)}));
  EXPECT_FALSE(loop->ended);
}

TEST_F(PlayerTest, PlaylistFilesAreGivenToAnEmptiedPlayerWhenTheirExtensionMatches) {
  // Only the path is put into lower case: ".M3U" as written never matches.
  settings.playlist_extensions = {".xspf", ".M3U"};
  Playlist& p = playlist("main", {"a.mp4", "b.XSPF", "c.m3u"}, 1);
  rebuild_events_queue().put_nowait(&p);
  start();
  run_until_calls(10);

  // With its play time fixed, the playlist file loops over its entries
  // (VLC's repeat off, its loop on: the modes read while nothing plays);
  // the next item turns them back.
  EXPECT_EQ(names(), (Strings{"empty", "add " + path("main/a.mp4"), "empty", "modes",
                              "add " + path("main/b.XSPF"), "repeat", "loop",
                              "add " + path("main/c.m3u"), "repeat", "loop"}));
  expect_time(2, 1s);
  expect_time(4, 1s);
  expect_time(7, 2s);
}

TEST_F(PlayerTest, OneItemWithoutPlayTimeIsGivenOnceAndThenOnlyItsLengthIsAsked) {
  player.length = 1;
  Playlist& p = playlist("main", {"a.mp4"}, Value());
  rebuild_events_queue().put_nowait(&p);
  start();
  run_until_calls(4);

  EXPECT_EQ(names(), (Strings{"empty", "add " + path("main/a.mp4"), "status", "status"}));
  expect_time(2, 250ms);
  expect_time(3, 1500ms);
  EXPECT_EQ(program_lines(), Strings{playing("main/a.mp4", 1)});
}

TEST_F(PlayerTest, WithoutALengthFromThePlayerAnItemPlaysForTheImagePlayDuration) {
  // An image reports 0, as does a video whose length is not known yet.
  player.lengths = {0, 0, 0};
  play_asking_each_length({"a.png", "b.mp4", "c.png"}, 0);

  expect_time(3, 1250ms);
  expect_time(5, 2500ms);
  EXPECT_EQ(program_lines(), (Strings{playing("main/a.png", 1), playing("main/b.mp4", 1),
                                      playing("main/c.png", 1)}));
}

TEST_F(PlayerTest, AFractionalImagePlayDurationKeepsItsFraction) {
  settings.image_play_duration = std::chrono::duration<double>(1.5);
  player.lengths = {0, 0};
  play_asking_each_length({"a.png", "b.png"}, 0);

  expect_time(3, 1750ms);
  expect_time(4, 2000ms);
  // The line shows whole seconds; the wait keeps the half.
  EXPECT_EQ(program_lines(), (Strings{playing("main/a.png", 1), playing("main/b.png", 1)}));
}

TEST_F(PlayerTest, AdvertsThatFallDuePlayAfterTheItemAndTheRegularItemsGoOn) {
  Playlist& p = playlist("main", {"r1.mp4", "r2.mp4", "r3.mp4"}, 1);
  Playlist& ads = playlist("ads", {"a1.mp4", "a2.mp4", "a3.mp4"}, 1, "ADS");
  rebuild_events_queue().put_nowait(&p);
  start();
  at(300ms, [&] {
    for (const auto& item : ads.get_items()) periodic_items_queue().put_nowait(item);
  });
  run_until_calls(6);

  EXPECT_EQ(names(), (Strings{"empty", "add " + path("main/r1.mp4"), "add " + path("ads/a1.mp4"),
                              "add " + path("ads/a2.mp4"), "add " + path("ads/a3.mp4"),
                              "add " + path("main/r2.mp4")}));
  for (std::size_t i = 1; i < 6; ++i) expect_time(i, static_cast<int>(i - 1) * 1s);
  EXPECT_EQ(program_lines(),
            (Strings{playing("main/r1.mp4", 1), playing("ads/a1.mp4", 1), playing("ads/a2.mp4", 1),
                     playing("ads/a3.mp4", 1), playing("main/r2.mp4", 1)}));
}

TEST_F(PlayerTest, ARebuiltPlaylistTakesOverAtOnce) {
  const struct {
    const char* name;
    Duration arrives;
    bool same_playlist;  // the playing one, rebuilt in place
    Value duration;      // of the playing item; none: the player's length
  } cases[] = {
      {"same playlist during a long item", 300ms, true, 60},
      {"another playlist during a long item", 300ms, false, 60},
      {"during the pause before the length is asked", 100ms, false, Value()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    player.length = 60;
    const std::string folder = "case" + std::to_string(&c - cases);
    Playlist& p = playlist(folder, {"x.mp4"}, c.duration);
    Playlist& other = c.same_playlist ? p : playlist(folder + "b", {"y.mp4"}, 1, "SPECIAL");
    const std::string x = folder + "/x.mp4";
    const std::string next = c.same_playlist ? x : folder + "b/y.mp4";
    rebuild_events_queue().put_nowait(&p);
    start();
    at(c.arrives, [&] {
      other.build();
      rebuild_events_queue().put_nowait(&other);
    });
    run_until([&] { return names().size() >= 4 && names().back() == "add " + path(next); });

    Strings expected{"empty", "add " + path(x), "empty", "add " + path(next)};
    if (c.duration.is_none()) expected.insert(expected.begin() + 2, "status");
    EXPECT_EQ(names(), expected);
    // Emptied at once, also when the pause before the status was running.
    const Duration emptied = std::max<Duration>(c.arrives, c.duration.is_none() ? 250ms : 0ms);
    expect_time(expected.size() - 2, emptied);
    expect_time(expected.size() - 1, emptied);
    EXPECT_EQ(program_lines(), (Strings{playing(x, 60), playing(next, c.same_playlist ? 60 : 1)}));
    EXPECT_TRUE(rebuild_events_queue().empty());
  }
}

TEST_F(PlayerTest, AnEmptyPlaylistEmptiesThePlayerWhichThenWaitsForTheNextRebuild) {
  Playlist& p = playlist("main", {"x.mp4"}, 60);
  Playlist& none = playlist("special", {}, 60, "SPECIAL");
  rebuild_events_queue().put_nowait(&p);
  start();
  at(200ms, [&] { rebuild_events_queue().put_nowait(&none); });
  run_until_calls(3);
  run_for(300ms);
  // Emptied when the playlist arrived, and again before the loop waits.
  EXPECT_EQ(names(), (Strings{"empty", "add " + path("main/x.mp4"), "empty", "empty"}));
  expect_time(3, 200ms);
  EXPECT_EQ(program_lines(), Strings{playing("main/x.mp4", 60)});

  rebuild_events_queue().put_nowait(&p);
  run_until_calls(5);
  EXPECT_EQ(names().back(), "add " + path("main/x.mp4"));
  EXPECT_EQ(program_lines(), (Strings{playing("main/x.mp4", 60), playing("main/x.mp4", 60)}));
}

TEST_F(PlayerTest, AMissingFileStopsPlaybackUntilTheNextRebuild) {
  const struct {
    const char* name;
    bool advert;
  } cases[] = {{"regular item", false}, {"advert item", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    const std::string folder = std::string("case") + (c.advert ? "ad" : "reg");
    Playlist& p = playlist(folder, {"a.mp4", "b.mp4"}, 60);
    const std::string a = path(folder + "/a.mp4");
    const std::string b = path(folder + "/b.mp4");
    const std::string missing = c.advert ? path(folder + "/gone.mp4") : a;
    if (c.advert) {
      periodic_items_queue().put_nowait(PlaylistItem::make(missing, p.get_items()[0].source));
    } else {
      fs::remove(a);
    }
    rebuild_events_queue().put_nowait(&p);
    start();
    run_until_calls(2);
    run_for(300ms);

    EXPECT_EQ(names(), (Strings{"empty", "empty"}));
    EXPECT_EQ(program_lines(spdlog::level::warn),
              Strings{missing +
                      " does not exist anymore, but normally this shouldn\u2019t happen. Stopping "
                      "until next rebuild."});
    EXPECT_EQ(program_lines().size(), 1u);

    p.build();
    rebuild_events_queue().put_nowait(&p);
    run_until_calls(3);
    EXPECT_EQ(names().back(), "add " + (c.advert ? a : b));
  }
}

// With a rebuild hook, a missing file rebuilds at once: the next item
// plays without waiting for the timetable. The hook runs once per missing
// file; a file that is missing again is skipped with its line, and when a
// whole round is skipped the loop waits for the next rebuild.
TEST_F(PlayerTest, AMissingFileRebuildsAtOnceWithTheHookAndIsSkippedAfterwards) {
  const struct {
    const char* name;
    Strings files;
    Strings removed;             // at the start when the first file is among them, else at 0.3 s
    bool listing_keeps_missing;  // the hook queues the playlist without building it
    Strings calls;               // of the player ("add x" for the file x), all of them
    int rebuilds;
    Strings missing_lines;  // files, in the order their lines come
  } cases[] = {
      {"the rebuilt playlist plays at once",
       {"a.mp4", "b.mp4", "c.mp4"},
       {"b.mp4"},
       false,
       {"empty", "add a.mp4", "empty", "add a.mp4", "add c.mp4"},
       1,
       {"b.mp4"}},
      {"a file the listing still names is skipped the next time",
       {"a.mp4", "b.mp4", "c.mp4"},
       {"b.mp4"},
       true,
       {"empty", "add a.mp4", "empty", "add c.mp4", "add a.mp4", "add c.mp4"},
       1,
       {"b.mp4", "b.mp4"}},
      {"every file missing: one rebuild each, then the loop waits",
       {"a.mp4", "b.mp4"},
       {"a.mp4", "b.mp4"},
       true,
       {"empty", "empty", "empty", "empty"},
       2,
       {"a.mp4", "b.mp4", "a.mp4", "b.mp4", "a.mp4"}},
      {"an empty rebuilt playlist: the loop waits",
       {"a.mp4"},
       {"a.mp4"},
       false,
       {"empty", "empty", "empty"},
       1,
       {"a.mp4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    const std::string folder = "case" + std::to_string(&c - cases);
    Playlist& p = playlist(folder, c.files, 1);
    int rebuilds = 0;
    rebuild_now = [&] {
      ++rebuilds;
      if (!c.listing_keeps_missing) p.build();
      rebuild_events_queue().put_nowait(&p);
    };
    rebuild_events_queue().put_nowait(&p);
    const auto remove = [&] {
      for (const auto& f : c.removed) fs::remove(path(folder + "/" + f));
    };
    if (c.removed.front() == c.files.front()) {
      remove();
    } else {
      at(300ms, remove);
    }
    start();
    run_until_calls(c.calls.size());
    // Nothing more until the next item's time, or nothing at all.
    run_for(700ms);

    Strings expected = c.calls;
    for (auto& call : expected) {
      if (call.starts_with("add ")) call = "add " + path(folder + "/" + call.substr(4));
    }
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(rebuilds, c.rebuilds);
    Strings lines;
    for (const auto& f : c.missing_lines) {
      lines.push_back(path(folder + "/" + f) +
                      " does not exist anymore, but normally this shouldn\u2019t happen. "
                      "Stopping until next rebuild.");
    }
    EXPECT_EQ(program_lines(spdlog::level::warn), lines);
    // The item after the missing one comes at its time, not at a rebuild's.
    if (expected.size() > 3 && expected[3].starts_with("add ")) expect_time(3, 1s);
  }
  rebuild_now = nullptr;
}

TEST_F(PlayerTest, AFailingRequestEndsTheLoopWithThatError) {
  const struct {
    int failing_call;
    Strings calls;
  } cases[] = {
      {0, {"empty"}},
      {1, {"empty", "add a"}},
      {2, {"empty", "add a", "status"}},
      {6, {"empty", "add a", "status", "add b", "status", "add a", "delete 3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing_call);
    reset();
    player.failing_call = c.failing_call;
    player.keeps_entries = true;
    player.length = 1;
    Playlist& p = playlist("main", {"a.mp4", "b.mp4"}, 0);
    rebuild_events_queue().put_nowait(&p);
    start();
    run_until([&] { return loop->ended; });

    Strings expected = c.calls;
    for (auto& call : expected) {
      if (call.starts_with("add ")) call = "add " + path("main/" + call.substr(4) + ".mp4");
    }
    EXPECT_EQ(names(), expected);
    ASSERT_TRUE(loop->failure);
    try {
      std::rethrow_exception(loop->failure);
    } catch (const VLCRequestError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Request to http://127.0.0.1:1/requests/playlist.json failed: " + expected.back());
    }
  }
}

// The answer to each add names the new entry and the one that plays: the
// other entries are deleted then, never the one that plays, so VLC holds
// three entries at most.
TEST_F(PlayerTest, FinishedEntriesAreDeletedByTheIdsThatTheAddsAnswered) {
  const struct {
    const char* name;
    Strings files;
    Value duration;
    std::vector<AddedEntry> replies;  // instead of the fake's own
    Strings calls;
  } cases[] = {
      {"fixed play times: no other request",
       {"a.mp4", "b.mp4", "c.mp4", "d.mp4"},
       1,
       {},
       {"empty", "add a.mp4", "add b.mp4", "add c.mp4", "delete 3", "add d.mp4", "delete 4"}},
      {"lengths from the player",
       {"a.mp4", "b.mp4", "c.mp4"},
       Value(),
       {},
       {"empty", "add a.mp4", "status", "add b.mp4", "status", "add c.mp4", "delete 3", "status"}},
      {"one item loops in its entry, which is never deleted",
       {"a.mp4"},
       Value(),
       {},
       {"empty", "add a.mp4", "status", "status", "status"}},
      {"an older entry that the answer shows playing stays until it does not",
       {"a.mp4", "b.mp4", "c.mp4", "d.mp4"},
       1,
       {{3, {3}, std::nullopt}, {4, {3, 4}, 3}, {5, {3, 4, 5}, 3}, {6, {3, 5, 6}, 5}},
       {"empty", "add a.mp4", "add b.mp4", "add c.mp4", "delete 4", "add d.mp4", "delete 3"}},
      {"entries the loop did not give (a playlist file's) go like the others",
       {"a.mp4", "b.mp4", "c.mp4", "d.mp4"},
       1,
       {{3, {3}, 3}, {4, {9, 4}, 9}, {5, {9, 4, 5}, 4}, {6, {4, 5, 6}, 5}},
       {"empty", "add a.mp4", "add b.mp4", "add c.mp4", "delete 9", "add d.mp4", "delete 4"}},
      {"an answer that names no current entry deletes nothing",
       {"a.mp4", "b.mp4", "c.mp4", "d.mp4"},
       1,
       {{3, {3}, std::nullopt},
        {4, {3, 4}, std::nullopt},
        {5, {3, 4, 5}, std::nullopt},
        {6, {3, 4, 5, 6}, 5}},
       {"empty", "add a.mp4", "add b.mp4", "add c.mp4", "add d.mp4", "delete 3", "delete 4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    const std::string folder = "case" + std::to_string(&c - cases);
    player.keeps_entries = true;
    player.length = 1;
    player.replies.assign(c.replies.begin(), c.replies.end());
    Playlist& p = playlist(folder, c.files, c.duration);
    rebuild_events_queue().put_nowait(&p);
    start();
    run_until_calls(c.calls.size());
    run_for(100ms);

    Strings expected = c.calls;
    for (auto& call : expected) {
      if (call.starts_with("add ")) call = "add " + path(folder + "/" + call.substr(4));
    }
    const Strings got = names();
    EXPECT_EQ(Strings(got.begin(), got.begin() + std::min(got.size(), expected.size())), expected);
    if (c.replies.empty()) {
      EXPECT_LE(player.entries.size(), 2u);
    }
  }
}

TEST_F(PlayerTest, ARebuildForgetsTheEntriesOfTheEmptiedPlaylist) {
  player.keeps_entries = true;
  Playlist& p = playlist("main", {"a.mp4", "b.mp4"}, 1);
  rebuild_events_queue().put_nowait(&p);
  start();
  run_until_calls(3);  // "add b.mp4": entries 3 and 4
  rebuild_events_queue().put_nowait(&p);
  run_until_calls(8);
  // Entries 3 and 4 went with the emptied playlist and are not deleted.
  EXPECT_EQ(names(), (Strings{"empty", "add " + path("main/a.mp4"), "add " + path("main/b.mp4"),
                              "empty", "add " + path("main/a.mp4"), "add " + path("main/b.mp4"),
                              "add " + path("main/a.mp4"), "delete 5"}));
}

// The same against VLC's web interface: the exact requests, pl_delete
// naming an entry that an in_play answer listed, and no read of the
// playlist when the play time is fixed.
TEST_F(PlayerTest, TheWebInterfaceIsToldToDeleteTheFinishedEntryById) {
  const struct {
    const char* name;
    Value duration;
    bool reads;  // the loop reads the playlist for the length
  } cases[] = {{"fixed play times", 1, false}, {"lengths from VLC", Value(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    const std::string folder = "case" + std::to_string(&c - cases);
    testing::FakeVlcWeb vlc(1, "pw");
    testing::FakeWebServer server([&](const testing::RecordedRequest& r) { return vlc.answer(r); });
    VLCHTTPClient client(
        VlcSettings{.host = "127.0.0.1", .port = std::to_string(server.port()), .password = "pw"});
    Playlist& p = playlist(folder, {"a.mp4", "b.mp4", "c.mp4"}, c.duration);
    rebuild_events_queue().put_nowait(&p);
    start_against(client);
    const std::size_t count = c.reads ? 8 : 6;
    run_until([&] { return server.requests().size() >= count; });

    Strings targets;
    for (const auto& r : server.requests()) targets.push_back(r.target);
    const std::string command = "/requests/playlist.json?command=";
    const std::string play = command + "in_play&input=";
    Strings expected{command + "pl_empty&",
                     play + percent_encode(path(folder + "/a.mp4")),
                     play + percent_encode(path(folder + "/b.mp4")),
                     play + percent_encode(path(folder + "/c.mp4")),
                     command + "pl_delete&id=3",
                     play + percent_encode(path(folder + "/a.mp4"))};
    if (c.reads) {
      for (std::size_t i : {5, 3, 2})
        expected.insert(expected.begin() + i, "/requests/playlist.json");
    }
    EXPECT_EQ(Strings(targets.begin(), targets.begin() + count),
              Strings(expected.begin(), expected.begin() + count));
    for (const auto& t : targets) EXPECT_EQ(t.find("status"), std::string::npos) << t;
    EXPECT_LE(vlc.entries().size(), 3u);
  }
}

// The new way against VLC's web interface, to the character: the repeat
// read from the status once and turned off, the next file and the
// sentinel appended, the playlist read from the length on. The fake's
// entries never end, so after the reads the next file starts with
// in_play, as when VLC does not move on.
TEST_F(PlayerTest, TheWebInterfaceGetsTheNextFileAppendedAhead) {
  settings.image_play_duration = std::chrono::duration<double>(7.5);
  testing::FakeVlcWeb vlc(3, "pw");
  testing::FakeWebServer server([&](const testing::RecordedRequest& r) { return vlc.answer(r); });
  VLCHTTPClient client(
      VlcSettings{.host = "127.0.0.1", .port = std::to_string(server.port()), .password = "pw"});
  Playlist& p = playlist("main", {"a.mp4", "b c.mp4"}, Value());
  rebuild_events_queue().put_nowait(&p);
  start_against(client);
  run_until([&] { return server.requests().size() >= 18; });

  Strings targets;
  for (const auto& r : server.requests()) targets.push_back(r.target);
  const std::string command = "/requests/playlist.json?command=";
  const std::string read = "/requests/playlist.json";
  Strings expected{command + "pl_empty&",
                   command + "in_play&input=" + percent_encode(path("main/a.mp4")),
                   read,
                   "/requests/status.json",
                   command + "pl_repeat&",
                   command + "in_enqueue&input=" + percent_encode(path("main/b c.mp4")) +
                       "&option=%3Aimage-duration%3D7.5",
                   command + "in_enqueue&input=vlc%3A%2F%2Fnop"};
  for (int i = 0; i < 10; ++i) expected.push_back(read);
  expected.push_back(command + "in_play&input=" + percent_encode(path("main/b c.mp4")));
  EXPECT_EQ(Strings(targets.begin(), targets.begin() + 18), expected);
  EXPECT_FALSE(loop->ended);
}

// The settings make a negative play time 0, warning once when the playlists
// are made; the player loop then plays the media for its own length.
TEST_F(PlayerTest, ANegativePlayTimeCountsAsNone) {
  player.length = 1;
  play_asking_each_length({"a.mp4", "b.mp4"}, -5);

  expect_time(3, 1250ms);
  EXPECT_EQ(program_lines(), (Strings{playing("main/a.mp4", 1), playing("main/b.mp4", 1)}));
}

// Items that play for their own length, against the model of VLC's
// playing: clips of 3.5 s, 3.2 s and 3.0 s that VLC tells as 3 s.
class HandOnTest : public PlayerTest {
 protected:
  HandOnTest() {
    settings.image_play_duration = 8s;
    player.plays = true;
    player.lengths_of = {{"a.mp4", 3.5}, {"b.mp4", 3.2}, {"c.mp4", 3.0}};
  }

  // The calls with their times in milliseconds, paths shown from the
  // test's folder on, with '/' between their parts on every system.
  Strings timed_calls(std::size_t n) const {
    Strings out;
    for (std::size_t i = 0; i < std::min(n, player.calls.size()); ++i) {
      std::string what = player.calls[i].what;
      const std::string root = path("");
      for (auto at = what.find(root); at != std::string::npos; at = what.find(root))
        what.erase(at, root.size());
      std::replace(what.begin(), what.end(), '\\', '/');
      out.push_back(
          std::to_string(
              std::chrono::duration_cast<std::chrono::milliseconds>(player.calls[i].at).count()) +
          " " + what);
    }
    return out;
  }
};

TEST_F(HandOnTest, TheNextItemIsAppendedAheadAndVLCMovesOnAtTheEndOfTheFile) {
  Playlist& p = playlist("main", {"a.mp4", "b.mp4", "c.mp4"}, Value());
  rebuild_events_queue().put_nowait(&p);
  start();
  run_until_calls(24);

  EXPECT_EQ(
      timed_calls(24),
      (Strings{"0 empty", "0 add main/a.mp4", "250 status",
               // a second before a's length: repeat read once and
               // turned off, b and the sentinel appended
               "2000 modes", "2000 repeat", "2000 append main/b.mp4 :image-duration=8",
               "2000 append vlc://nop", "3000 status", "3250 status",
               // a ended at 3.5 s: VLC plays b, a's entry goes
               "3500 status", "3500 delete 3",
               // b began after the read at 3.25 s: c is appended a second
               // before b's length from there
               "5250 delete 5", "5250 append main/c.mp4 :image-duration=8", "5250 append vlc://nop",
               "6250 status", "6500 status", "6750 status", "6750 delete 4",
               // c began at 6.7 s, after the read at 6.5 s
               "8500 delete 7", "8500 append main/a.mp4 :image-duration=8", "8500 append vlc://nop",
               "9500 status", "9750 status", "9750 delete 6"}));
  EXPECT_EQ(program_lines(), (Strings{playing("main/a.mp4", 3), playing("main/b.mp4", 3),
                                      playing("main/c.mp4", 3), playing("main/a.mp4", 3)}));
  // VLC holds the entry that plays, the appended one and its sentinel.
  EXPECT_LE(player.entries.size(), 3u);
  EXPECT_FALSE(loop->ended);
}

// Where the play time is fixed, and for an item that follows itself, the
// requests stay those of in_play at each end; mixed with items that play
// for their own length, VLC's repeat follows what plays.
TEST_F(HandOnTest, FixedPlayTimesAndAnItemThatFollowsItselfKeepTheirRequests) {
  const struct {
    const char* name;
    Strings files;
    Value duration;
    Strings calls;
  } cases[] = {
      {"a one-item playlist of a clip: VLC repeats it",
       {"a.mp4"},
       Value(),
       {"0 empty", "0 add a.mp4", "250 status", "3500 status", "6750 status", "10000 status"}},
      {"fixed play times: in_play at each end",
       {"a.mp4", "b.mp4", "c.mp4"},
       5,
       {"0 empty", "0 add a.mp4", "5000 add b.mp4", "10000 add c.mp4", "10000 delete 3",
        "15000 add a.mp4", "15000 delete 4"}},
      {"clips shorter than two seconds: in_play at the end of the length",
       {"s.mp4", "t.mp4"},
       Value(),
       {"0 empty", "0 add s.mp4", "250 status", "1250 add t.mp4", "1500 status", "2500 add s.mp4",
        "2500 delete 3", "2750 status"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    player.plays = true;
    player.lengths_of = {
        {"a.mp4", 3.5}, {"b.mp4", 3.2}, {"c.mp4", 3.0}, {"s.mp4", 1.5}, {"t.mp4", 1.2}};
    const std::string folder = "case" + std::to_string(&c - cases);
    Playlist& p = playlist(folder, c.files, c.duration);
    rebuild_events_queue().put_nowait(&p);
    start();
    run_until_calls(c.calls.size());
    run_for(100ms);
    Strings expected;
    for (const auto& call : c.calls) {
      expected.push_back(call);
      const auto space = call.rfind(' ');
      if (call.find(" add ") != std::string::npos)
        expected.back() = call.substr(0, space + 1) + folder + "/" + call.substr(space + 1);
    }
    EXPECT_EQ(timed_calls(expected.size()), expected);
  }
}

TEST_F(HandOnTest, AFixedItemAfterAnOwnLengthOneTurnsRepeatBackOnAndBack) {
  for (const auto& f : {"own/a.mp4", "fixed/f.mp4", "own/b.mp4"}) t.write(f);
  player.lengths_of["f.mp4"] = 1.5;  // repeated for its 5 s
  PlaylistOptions options;
  options.allowed_extensions = {".mp4"};
  Playlist p(clock, options,
             {SourceSettings{.path = t.make_folder("own")},
              SourceSettings{.path = t.make_folder("fixed"),
                             .item_play_duration = std::chrono::seconds(5)}});
  p.build();
  rebuild_events_queue().put_nowait(&p);
  start();
  run_until_calls(20);

  EXPECT_EQ(timed_calls(20),
            (Strings{"0 empty", "0 add own/a.mp4", "250 status", "2000 modes", "2000 repeat",
                     // the fixed item comes without the image option
                     "2000 append fixed/f.mp4", "2000 append vlc://nop", "3000 status",
                     "3250 status", "3500 status", "3500 delete 3",
                     // f plays 5 s under VLC's repeat, from the read at
                     // 3.25 s that still named a
                     "3500 repeat", "8250 add own/b.mp4", "8250 delete 5", "8500 status",
                     // b: 3 s from 8.25 s; repeat off again before c
                     "10250 repeat", "10250 append fixed/f.mp4", "10250 append vlc://nop",
                     "11250 status", "11500 status"}));
  EXPECT_EQ(program_lines(), (Strings{playing("own/a.mp4", 3), playing("fixed/f.mp4", 5),
                                      playing("own/b.mp4", 3), playing("fixed/f.mp4", 5)}));
}

TEST_F(HandOnTest, ARebuildOrAnAdvertWhileAnItemIsAppended) {
  Playlist& p = playlist("main", {"a.mp4", "b.mp4"}, Value());
  Playlist& ads = playlist("ads", {"c.mp4"}, Value(), "ADS");
  rebuild_events_queue().put_nowait(&p);
  start();
  // Due after b was appended: b's entry and its sentinel go, the advert
  // takes their place, and b follows it.
  at(2500ms, [&] { periodic_items_queue().put_nowait(ads.get_items()[0]); });
  run_until_calls(17);
  EXPECT_EQ(
      timed_calls(17),
      (Strings{"0 empty", "0 add main/a.mp4", "250 status", "2000 modes", "2000 repeat",
               "2000 append main/b.mp4 :image-duration=8", "2000 append vlc://nop", "3000 delete 4",
               "3000 delete 5", "3000 append ads/c.mp4 :image-duration=8", "3000 append vlc://nop",
               "3000 status", "3250 status", "3500 status", "3500 delete 3", "5250 delete 7",
               "5250 append main/b.mp4 :image-duration=8"}));

  // VLC moves on to b at the advert's end; a rebuild while b plays cuts
  // in at once with in_play.
  at(7000ms, [&] { rebuild_events_queue().put_nowait(&p); });
  run_until_calls(23);
  run_for(300ms);  // the length read after the add
  const Strings calls = timed_calls(23);
  EXPECT_EQ(Strings(calls.begin() + 18, calls.end()),
            (Strings{"6250 status", "6500 status", "6500 delete 6", "7000 empty",
                     "7000 add main/a.mp4"}));
  EXPECT_EQ(program_lines(), (Strings{playing("main/a.mp4", 3), playing("ads/c.mp4", 3),
                                      playing("main/b.mp4", 3), playing("main/a.mp4", 3)}));
}

// Files VLC cannot open: passed over at once, with one warning, not
// announced.
TEST_F(HandOnTest, AFileVLCCannotPlayIsPassedOverWithAWarning) {
  const struct {
    const char* name;
    Strings files;
    double reported;  // its duration in VLC's playlist
    Strings calls;
  } cases[] = {
      {"appended: VLC passes over it to the sentinel",
       {"a.mp4", "ab.mp4", "b.mp4"},
       0,
       {"0 empty", "0 add a.mp4", "250 status", "2000 modes", "2000 repeat",
        "2000 append ab.mp4 :image-duration=8", "2000 append vlc://nop", "3000 status",
        "3250 status", "3500 status", "3500 add b.mp4", "3500 delete 3", "3500 delete 4",
        "3750 status"}},
      {"started with in_play: its length stays unknown",
       {"ab.mp4", "b.mp4"},
       -1,
       {"0 empty", "0 add ab.mp4", "250 status", "250 add b.mp4", "500 status"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    player.plays = true;
    player.lengths_of = {{"a.mp4", 3.5}, {"b.mp4", 3.2}};
    player.unplayable = {"ab.mp4"};
    player.unplayable_duration = c.reported;
    const std::string folder = "case" + std::to_string(&c - cases);
    Playlist& p = playlist(folder, c.files, Value());
    rebuild_events_queue().put_nowait(&p);
    start();
    run_until_calls(c.calls.size());
    Strings expected;
    for (const auto& call : c.calls) {
      expected.push_back(call);
      for (const std::string verb : {" add ", " append "}) {
        const auto at = call.find(verb);
        if (at != std::string::npos && call.find("vlc://") == std::string::npos)
          expected.back() =
              call.substr(0, at + verb.size()) + folder + "/" + call.substr(at + verb.size());
      }
    }
    EXPECT_EQ(timed_calls(expected.size()), expected);
    Strings lines{"VLC cannot play " + path(folder + "/ab.mp4") + "; going on with the next item."};
    if (c.files.size() == 3) lines.insert(lines.begin(), playing(folder + "/a.mp4", 3));
    lines.push_back(playing(folder + "/b.mp4", 3));
    EXPECT_EQ(program_lines(), lines);
  }
}

// Each showing is a pass: one handed to VLC, one VLC moved on to by
// itself, and none for a file VLC passed over or could not open.
TEST_F(HandOnTest, EveryShowingIsOnePassAlsoWhenVLCMovesOnByItself) {
  const struct {
    const char* name;
    Strings files;
    double reported;  // the duration of ab.mp4 in VLC's playlist
    std::size_t calls;
    Strings passes;
  } cases[] = {
      // b ends at 6.7 s; the loop reads VLC's move at 6.75 s.
      {"VLC moves on to b; a appended after it",
       {"a.mp4", "b.mp4"},
       0,
       17,
       {"0 start a.mp4 PRIMARY", "3500 done", "3500 start b.mp4 PRIMARY", "6750 done",
        "6750 start a.mp4 PRIMARY"}},
      {"appended and passed over: no pass of its own",
       {"a.mp4", "ab.mp4", "b.mp4"},
       0,
       14,
       {"0 start a.mp4 PRIMARY", "3500 done", "3500 start b.mp4 PRIMARY"}},
      {"started and not opened: a pass without a showing",
       {"ab.mp4", "b.mp4"},
       -1,
       5,
       {"0 start ab.mp4 PRIMARY", "250 unplayed", "250 start b.mp4 PRIMARY"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    events.passes.clear();
    player.plays = true;
    player.lengths_of = {{"a.mp4", 3.5}, {"b.mp4", 3.2}};
    player.unplayable = {"ab.mp4"};
    player.unplayable_duration = c.reported;
    Playlist& p = playlist("passes" + std::to_string(&c - cases), c.files, Value());
    rebuild_events_queue().put_nowait(&p);
    start();
    run_until_calls(c.calls);
    EXPECT_EQ(events.passes, c.passes);
  }
}

// VLC ends a still a little before its time, and a read learns of a move
// only later: were the next item's time counted from that read, the
// lateness would add up from still to still until the next item came
// after the end, VLC played the sentinel and the screen stayed black.
TEST_F(HandOnTest, ItemsThatEndOnTimeAreHandedOnBeforeTheirEndOverALongRun) {
  settings.image_play_duration = 2s;
  player.lengths_of = {{"c.mp4", 2.0}};
  player.still_early = 0.06;
  Playlist& p = playlist("main", {"c.mp4", "s.png"}, Value());
  rebuild_events_queue().put_nowait(&p);
  start();
  run_for(120s);

  // About 2 s an item: some 60 items, each one pass begun and ended.
  EXPECT_GE(events.passes.size(), 110u);
  const Strings calls = names();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.starts_with("add "); }),
            1);
  for (std::size_t i = 0; i < events.passes.size(); i += 2) {
    SCOPED_TRACE(i);
    const std::string& pass = events.passes[i];
    EXPECT_TRUE(pass.ends_with(i % 4 == 0 ? "start c.mp4 PRIMARY" : "start s.png PRIMARY")) << pass;
  }
  EXPECT_EQ(program_lines(spdlog::level::warn), Strings{});
  EXPECT_LE(player.entries.size(), 3u);
  EXPECT_FALSE(loop->ended);
}

TEST_F(PlayerTest, ALengthOverADayIsTakenAsUnknownWithAWarning) {
  player.lengths = {90000, 1e300, 86400};
  play_asking_each_length({"a.mp4", "b.mp4", "c.mp4"}, Value());
  expect_time(3, 1250ms);
  expect_time(5, 2500ms);
  const std::string instead = "; playing it for the image time of 1 seconds instead.";
  EXPECT_EQ(program_lines(),
            (Strings{"VLC reports 90000 seconds for " + path("main/a.mp4") + instead,
                     playing("main/a.mp4", 1),
                     "VLC reports 100000000 seconds for " + path("main/b.mp4") + instead,
                     playing("main/b.mp4", 1), playing("main/c.mp4", 86400)}));
}

}  // namespace
}  // namespace corvane
