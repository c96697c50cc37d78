// Tests against the real VLC, started through scripts/vlc-wrapper.sh with
// its headless options. Skipped where VLC is not installed.

#include "testing/real_vlc.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "loop/asio.h"
#include "testing/log_capture.h"
#include "testing/processes.h"
#include "testing/run_loop.h"
#include "vlc/client.h"
#include "vlc/errors.h"
#include "vlc/http_get.h"
#include "vlc/launcher.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class RealVLCTest : public testing::RealVLCFixture {
 protected:
  // Plays `path` from an empty playlist and returns the current entry of
  // VLC's playlist once VLC knows its duration (or after five seconds).
  // Until VLC has opened the input the duration is -1.
  PlaylistReplyEntry play(VLCHTTPClient& client, const fs::path& path) {
    testing::run_alone(client.empty());
    testing::run_alone(client.add(path.string()));
    PlaylistReplyEntry current;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
      for (const auto& e : testing::run_alone(client.playlist())) {
        if (e.current) current = e;
      }
      if (current.duration != -1) break;
      std::this_thread::sleep_for(milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return current;
  }
};

TEST_F(RealVLCTest, LaunchPlayAndNoticeTheEnd) {
  testing::LogCapture log;
  VLCLauncher launcher(group);
  launch(launcher);
  const std::string path = *group.path;
  ASSERT_FALSE(log.records().empty());
  EXPECT_EQ(log.records().front(),
            (testing::LogRecord{spdlog::level::info, "",
                                "Launching VLC with HTTP server at " + path + "."}));

  // Without VLC's preparsing, the lengths still come once an input opens
  // (within 0.1 s of the in_play here), and a playlist file still opens
  // into its entry.
  VLCHTTPClient client(group);
  const struct {
    const char* fixture;
    double duration;
  } cases[] = {{"clip.mp4", 3}, {"still.png", 0}, {"still.jpg", 0}, {"clip.xspf", 3}};
  media.copy_media("clip.mp4", "clip.mp4");  // the playlist's entry
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const PlaylistReplyEntry current = play(client, media.copy_media(c.fixture, c.fixture));
    EXPECT_TRUE(current.current);
    EXPECT_EQ(current.duration, c.duration);
  }

  // VLC was started with the allocator setting that keeps its memory flat.
  std::ifstream environ("/proc/" + std::to_string(launcher.process()->pid()) + "/environ");
  const std::string variables((std::istreambuf_iterator<char>(environ)),
                              std::istreambuf_iterator<char>());
  EXPECT_NE(variables.find(std::string("MALLOC_MMAP_THRESHOLD_=131072") + '\0'), std::string::npos);

  // VLC ends: the exit watch reports it, without holding the loop meanwhile.
  const int pid = launcher.process()->pid();
  const auto watch =
      testing::kill_while_watching(context, launcher.watch_exit(), pid, SIGTERM, milliseconds(100));
  stopper.release();  // the watch collected it
  EXPECT_TRUE(watch.watching_before_kill);
  ASSERT_TRUE(watch.done);
  EXPECT_EQ(watch.message, "VLC was closed.");
}

TEST_F(RealVLCTest, FileNamesWithAwkwardCharactersPlay) {
  VLCLauncher launcher(group);
  launch(launcher);
  VLCHTTPClient client(group);

  const fs::path awkward = folder("dir \xc3\xa9 & 50%");
  const std::string name = "a b&c=d#e+f%20g;?' \xc3\xbc\xe6\x97\xa5\xe6\x9c\xac.mp4";
  copy("clip.mp4", awkward / name);

  EXPECT_EQ(play(client, awkward / name).duration, 3);
  const nlohmann::json status = testing::run_alone(client.status());
  const auto filename = status["information"]["category"]["meta"]["filename"];
  EXPECT_EQ(filename, name) << status.dump();
}

}  // namespace
}  // namespace corvane
