// The player loop against the real VLC, started through
// scripts/vlc-wrapper.sh with its headless options. Skipped where VLC is
// not installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <filesystem>
#include <fstream>

#include "loop/asio.h"
#include "loop/queue.h"
#include "playlist/playlist.h"
#include "station/player_loop.h"
#include "testing/fake_clock.h"
#include "testing/log_capture.h"
#include "testing/real_vlc.h"
#include "testing/run_loop.h"
#include "vlc/client.h"
#include "vlc/http_get.h"
#include "vlc/launcher.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class PlayerRealVLCTest : public testing::RealVLCFixture {
 protected:
  void SetUp() override {
    RealVLCFixture::SetUp();
    if (IsSkipped()) return;
    launch(launcher);
    context.restart();  // the launch ran the loop out of work
  }

  // Plays `playlist` with the player loop for `seconds`, sampling the
  // number of VLC's entries every 250 ms (and the name of the current one
  // into `currents`).
  std::vector<std::size_t> play_for(Playlist& playlist, int seconds);
  // Plays, as play_for does, a playlist whose one source is the folder
  // `items`, listing its files with `extensions`, each for `play_time`
  // (zero: for its own length).
  std::vector<std::size_t> play_folder_for(const fs::path& items,
                                           std::vector<std::string> extensions,
                                           std::chrono::seconds play_time, int seconds);

  VLCLauncher launcher{group};
  VLCHTTPClient client{group};
  testing::FakeClock clock;
  PlayerSettings settings{.playlist_extensions = {".xspf"}};
  std::vector<std::string> currents;
};

// The entries of VLC's playlist, from requests/playlist.json: the children
// of its node named "Playlist".
asio::awaitable<nlohmann::json> playlist_entries(const VLCHTTPClient& client) {
  const HttpOutcome outcome = co_await http_get(client.base_url(), "/requests/playlist.json",
                                                client.session().password, {});
  if (!outcome.reply) throw std::runtime_error("playlist.json: " + outcome.failure);
  const nlohmann::json tree = nlohmann::json::parse(outcome.reply->body);
  for (const auto& node : tree.at("children")) {
    if (node.value("name", "") == "Playlist") co_return node.at("children");
  }
  throw std::runtime_error("playlist.json has no node named Playlist: " + tree.dump());
}

// The name of the entry marked current, or "" when none is.
std::string current_name(const nlohmann::json& entries) {
  for (const auto& e : entries) {
    if (e.value("current", "") == "current") return e.value("name", "");
  }
  return "";
}

using Strings = std::vector<std::string>;

std::vector<std::size_t> PlayerRealVLCTest::play_for(Playlist& playlist, int seconds) {
  Queue<Playlist*> rebuilds(context.get_executor());
  Queue<PlaylistItem> adverts(context.get_executor());
  rebuilds.put_nowait(&playlist);
  std::vector<std::size_t> lengths;
  auto sample = [&]() -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (int i = 0; i < seconds * 4; ++i) {
      timer.expires_after(milliseconds(250));
      co_await timer.async_wait(asio::use_awaitable);
      const nlohmann::json entries = co_await playlist_entries(client);
      lengths.push_back(entries.size());
      currents.push_back(current_name(entries));
    }
  };
  NullRunEvents nobody;
  auto play_and_sample = [&]() -> asio::awaitable<void> {
    using namespace asio::experimental::awaitable_operators;
    co_await (player_coro(client, rebuilds, adverts, settings, nobody) || sample());
  };
  testing::run_until_finished(context, play_and_sample());
  return lengths;
}

std::vector<std::size_t> PlayerRealVLCTest::play_folder_for(const fs::path& items,
                                                            std::vector<std::string> extensions,
                                                            std::chrono::seconds play_time,
                                                            int seconds) {
  PlaylistOptions options;
  options.allowed_extensions = std::move(extensions);
  Playlist playlist(clock, options,
                    {SourceSettings{.path = items.string(), .item_play_duration = play_time}});
  playlist.build();
  return play_for(playlist, seconds);
}

// The lines of the program logger that begin with `start`.
Strings lines_starting(const testing::LogCapture& log, const std::string& start) {
  Strings out;
  for (const auto& message : log.messages()) {
    if (message.starts_with(start)) out.push_back(message);
  }
  return out;
}

TEST_F(PlayerRealVLCTest, ThePlaylistStaysAtAFewEntriesOverManyItems) {
  testing::LogCapture log;
  const fs::path items = folder("items");
  for (int i = 0; i < 10; ++i) copy("clip.mp4", items / ("clip" + std::to_string(i) + ".mp4"));
  const std::vector<std::size_t> lengths =
      play_folder_for(items, {".mp4"}, std::chrono::seconds(1), 11);

  EXPECT_GE(lines_starting(log, "Playing ").size(), 10u);
  const std::size_t most = *std::max_element(lengths.begin(), lengths.end());
  RecordProperty("most_entries", static_cast<int>(most));
  // Two entries while an item plays, three for the moment between an
  // in_play and the delete that follows it.
  EXPECT_LE(most, 3u) << ::testing::PrintToString(lengths);
  EXPECT_TRUE(testing::run_alone(client.play_status()).current_id.has_value());
}

// Clips that play for their own length: VLC moves on to each appended one
// at the end of the file, and holds the one that plays, the next and the
// sentinel behind it. An empty file and a truncated clip among them are
// passed over with a warning each and never announced.
TEST_F(PlayerRealVLCTest, OwnLengthClipsFollowEachOtherAndFilesVLCCannotPlayArePassedOver) {
  testing::LogCapture log;
  const fs::path items = folder("own");
  for (const char* name : {"a.mp4", "c.mp4", "e.mp4"}) copy("clip.mp4", items / name);
  std::ofstream(items / "b_empty.mp4").flush();
  copy("clip.mp4", items / "d_truncated.mp4");
  fs::resize_file(items / "d_truncated.mp4", 1500);
  const std::vector<std::size_t> lengths =
      play_folder_for(items, {".mp4"}, std::chrono::seconds(0), 11);

  const std::string at = items.string() + "/";
  const Strings playing = lines_starting(log, "Playing ");
  ASSERT_GE(playing.size(), 3u);
  EXPECT_EQ(
      Strings(playing.begin(), playing.begin() + 3),
      (Strings{"Playing " + at + "a.mp4 for 3 seconds.", "Playing " + at + "c.mp4 for 3 seconds.",
               "Playing " + at + "e.mp4 for 3 seconds."}));
  EXPECT_EQ(lines_starting(log, "VLC cannot"),
            (Strings{"VLC cannot play " + at + "b_empty.mp4; going on with the next item.",
                     "VLC cannot play " + at + "d_truncated.mp4; going on with the next item."}));
  EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), 4u)
      << ::testing::PrintToString(lengths);
}

// A playlist file plays its entries in turn, each for its own length, and
// counts as one item: one line for it, then the next item after its last
// entry. Its entries' locations resolve against its own folder.
TEST_F(PlayerRealVLCTest, APlaylistFilePlaysItsEntriesInTurnAsOneItem) {
  testing::LogCapture log;
  const fs::path items = folder("lists");
  const fs::path parts = folder("lists/parts");
  for (const char* name : {"one.mp4", "two.mp4", "three.mp4"}) copy("clip.mp4", parts / name);
  std::ofstream(items / "a.xspf")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<playlist xmlns=\"http://xspf.org/ns/0/\" version=\"1\"><trackList>\n"
         "<track><location>parts/one.mp4</location></track>\n"
         "<track><location>parts/two.mp4</location></track>\n"
         "<track><location>parts/three.mp4</location></track>\n"
         "</trackList></playlist>\n";
  make_readable(items / "a.xspf");
  copy("clip.mp4", items / "b.mp4");
  // The file's three clips take about 9 s, b the next 3 s.
  const std::vector<std::size_t> lengths =
      play_folder_for(items, {".mp4", ".xspf"}, std::chrono::seconds(0), 11);

  const std::string at = items.string() + "/";
  EXPECT_EQ(lines_starting(log, "Playing "), (Strings{"Playing " + at + "a.xspf for 3 seconds.",
                                                      "Playing " + at + "b.mp4 for 3 seconds."}));
  EXPECT_TRUE(lines_starting(log, "VLC cannot").empty());
  EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), 5u)
      << ::testing::PrintToString(lengths);
}

// With a fixed play time, a playlist file's entries play in turn, from the
// first again after the last, until the time runs out; the next item
// follows then.
TEST_F(PlayerRealVLCTest, APlaylistFileWithAFixedPlayTimeLoopsOverItsEntries) {
  testing::LogCapture log;
  const fs::path items = folder("fixed");
  for (const char* name : {"one.mp4", "two.mp4", "three.mp4", "z.mp4"})
    copy("clip.mp4", items / name);
  std::ofstream(items / "a.xspf") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<playlist xmlns=\"http://xspf.org/ns/0/\" version=\"1\">"
                                     "<trackList>\n"
                                     "<track><location>one.mp4</location></track>\n"
                                     "<track><location>two.mp4</location></track>\n"
                                     "<track><location>three.mp4</location></track>\n"
                                     "</trackList></playlist>\n";
  make_readable(items / "a.xspf");
  // The clips the file names are left out of the listing: the file is the
  // playlist's only item.
  play_folder_for(items, {".xspf"}, std::chrono::seconds(10), 12);

  Strings turns;
  for (const std::string& name : currents) {
    if (!name.empty() && (turns.empty() || turns.back() != name)) turns.push_back(name);
  }
  // one 0-3 s, two 3-6 s, three 6-9 s, one again from 9 s, then the file
  // anew at 10 s (the only item of the playlist).
  ASSERT_GE(turns.size(), 4u) << ::testing::PrintToString(currents);
  EXPECT_EQ(Strings(turns.begin(), turns.begin() + 4),
            (Strings{"one.mp4", "two.mp4", "three.mp4", "one.mp4"}))
      << ::testing::PrintToString(currents);
  EXPECT_EQ(lines_starting(log, "Playing "),
            (Strings{"Playing " + items.string() + "/a.xspf for 10 seconds.",
                     "Playing " + items.string() + "/a.xspf for 10 seconds."}));
}

}  // namespace
}  // namespace corvane
