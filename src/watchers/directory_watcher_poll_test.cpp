// When the polling watch counts a file: only what the folder listings take
// as files, and only once it has been still long enough.

#include "watchers/directory_watcher_poll.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "loop/asio.h"
#include "testing/fake_clock.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;

// When a new or changed file counts, read on the injected clock: the real
// time only paces the listings (every 10 ms), and the clock stands still
// between the steps, so each step's listings see one moment.
TEST(PollDirectoryWatcherTest, AFileCountsOnceStillForLongerThanTheAttributeCache) {
  testing::TempFolder folder;
  const std::string clip = folder / "clip.mp4";
  const auto append = [&](const char* bytes) { std::ofstream(clip, std::ios::app) << bytes; };
  struct Step {
    const char* what;
    std::function<void()> act;
    std::chrono::microseconds advance;  // the clock, after the act
    int batches;                        // reported once the step's listings ran
  };
  const struct {
    const char* name;
    std::chrono::milliseconds still;
    bool present_at_start;
    std::vector<Step> steps;
  } cases[] = {
      {"local disk: still for one interval",
       0ms,
       false,
       {{"written", [&] { append("a"); }, 0us, 0}, {"one interval on", [] {}, 10ms, 1}}},
      {"network share: still for longer than its attribute cache",
       60'000ms,
       false,
       {{"written", [&] { append("a"); }, 0us, 0},
        {"one interval on", [] {}, 10ms, 0},
        {"30 s on", [] {}, 30s, 0},
        // The cache renewed: the writer on the other machine had gone on.
        {"grown", [&] { append("b"); }, 0us, 0},
        {"60 s after it grew", [] {}, 60s, 0},
        {"61 s after it grew", [] {}, 1s, 1},
        {"a minute later", [] {}, 60s, 1}}},
      {"network share: a removed file counts at once",
       60'000ms,
       true,
       {{"removed", [&] { std::filesystem::remove(clip); }, 0us, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(clip);
    if (c.present_at_start) append("a");
    testing::FakeClock clock;
    asio::io_context loop;
    PollDirectoryWatcher watcher(
        loop.get_executor(), folder.path().string(),
        [](std::string_view name) { return name.ends_with(".mp4"); }, 3600ms, 10ms, c.still, clock);
    int batches = 0;
    asio::co_spawn(
        loop,
        [&]() -> asio::awaitable<void> {
          while (co_await watcher.next_batch()) ++batches;
        },
        asio::detached);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.what);
      step.act();
      clock.advance(step.advance);
      loop.run_for(150ms);
      EXPECT_EQ(batches, step.batches);
    }
  }
}

namespace fs = std::filesystem;

TEST(PollWatcherFilesTest, CountsOnlyWhatTheListingsTakeAsFiles) {
  testing::TempFolder t;
  t.make_folder("elsewhere");
  asio::io_context context;
  auto watcher = poll_directory(
      context.get_executor(), t.path().string(),
      [](std::string_view name) { return name.ends_with(".mp4"); }, 0ms, 100ms);
  std::optional<bool> batch;
  auto next_batch = [&] {
    batch.reset();
    asio::co_spawn(context, watcher->next_batch(), [&](std::exception_ptr e, bool b) {
      if (!e) batch = b;
    });
  };

  // Entries with a media name that are no files, one of them a pipe that
  // nobody writes to (opening it to read would wait for ever).
  next_batch();
  ASSERT_EQ(mkfifo((t / "pipe.mp4").c_str(), 0644), 0);
  t.make_folder("folder.mp4");
  fs::create_symlink(t / "elsewhere", t / "link-to-folder.mp4");
  fs::create_symlink(t / "nowhere", t / "broken.mp4");
  context.run_for(1s);  // ten listings
  EXPECT_FALSE(batch.has_value()) << "a batch for entries that are no files";

  // A file counts, and so does a link to one.
  t.write("elsewhere/target.mp4");
  fs::create_symlink(t / "elsewhere/target.mp4", t / "link.mp4");
  context.run_for(5s);
  ASSERT_TRUE(batch.has_value()) << "no batch for a link to a file within 5 seconds";
  EXPECT_TRUE(*batch);
}

}  // namespace
}  // namespace corvane
