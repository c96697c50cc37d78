#include "watchers/directory_watcher_poll.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "testing/fake_clock.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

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

}  // namespace
}  // namespace corvane
