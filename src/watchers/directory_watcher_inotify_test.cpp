// The inotify watcher's own case: a queue that overflowed while nobody read
// it. Changes may have been lost then, so the overflow itself is a change.

#include "watchers/directory_watcher_inotify.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "loop/asio.h"
#include "testing/log_capture.h"
#include "testing/temp_folder.h"
#include "watchers/directory_watcher.h"

namespace corvane {
namespace {

// The kernel's limit of events queued for one inotify instance.
long max_queued_events() {
  std::ifstream in("/proc/sys/fs/inotify/max_queued_events");
  long limit = 0;
  in >> limit;
  return limit;
}

// Runs `context` until `watcher` reports, for ten seconds at the most:
// what it reported, or none when it did not (or failed).
std::optional<bool> next_batch(asio::io_context& context, DirectoryWatcher& watcher) {
  std::optional<bool> batch;
  asio::co_spawn(context, watcher.next_batch(), [&](std::exception_ptr e, bool b) {
    if (!e) batch = b;
    context.stop();
  });
  context.run_for(std::chrono::seconds(10));
  return batch;
}

TEST(InotifyWatcherTest, AnOverflowedQueueIsABatchEvenWhenNoFileNamedInItCounts) {
  const long limit = max_queued_events();
  if (limit <= 0 || limit > 200'000) GTEST_SKIP() << "inotify queue limit " << limit;
  testing::TempFolder t;
  asio::io_context context;
  // Only .mp4 files count, and none is made: without the overflow there
  // would be no batch at all.
  auto watcher = watch_directory(
      context.get_executor(), t.path().string(),
      [](std::string_view name) { return name.ends_with(".mp4"); },
      std::chrono::milliseconds(3600));
  // Each file made gives at least two events (created, closed after
  // writing), so this is more than the queue holds while the loop is not
  // reading it.
  for (long i = 0; i < limit / 2 + 1000; ++i) {
    std::ofstream(t.path() / ("note" + std::to_string(i) + ".txt")) << "x";
  }
  const std::optional<bool> batch = next_batch(context, *watcher);
  ASSERT_TRUE(batch.has_value()) << "no batch within 10 seconds";
  EXPECT_TRUE(*batch);
}

template <int Error>
int refuse_instance() {
  errno = Error;
  return -1;
}

bool is_mp4(std::string_view name) { return name.ends_with(".mp4"); }

TEST(InotifyWatcherTest, AFolderIsPolledWhenTheKernelHasNoInstanceToSpare) {
  const struct {
    InotifyInstanceMaker make;
    const char* reason;
  } cases[] = {
      {&refuse_instance<EMFILE>, "Too many open files"},
      {&refuse_instance<ENFILE>, "Too many open files in system"},
      {&refuse_instance<ENOMEM>, "Cannot allocate memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    testing::TempFolder t;
    asio::io_context context;
    testing::LogCapture log;
    auto watcher = watch_directory_with(context.get_executor(), t.path().string(), &is_mp4,
                                        std::chrono::milliseconds(3600), c.make);
    EXPECT_EQ(log.messages(spdlog::level::warn),
              std::vector<std::string>{"Cannot watch " + t.path().string() + " by inotify (" +
                                       c.reason + "); watching it by polling."});
    // The watch that it makes instead still sees a file come.
    std::ofstream(t.path() / "clip.mp4") << "x";
    const std::optional<bool> batch = next_batch(context, *watcher);
    ASSERT_TRUE(batch.has_value()) << "no batch within 10 seconds";
    EXPECT_TRUE(*batch);
  }
}

TEST(InotifyWatcherTest, OtherRefusalsOfAnInstanceStillFailTheWatch) {
  testing::TempFolder t;
  asio::io_context context;
  testing::LogCapture log;
  try {
    watch_directory_with(context.get_executor(), t.path().string(), &is_mp4,
                         std::chrono::milliseconds(3600), &refuse_instance<EACCES>);
    ADD_FAILURE() << "watched";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot watch " + t.path().string() + ": Permission denied.");
  }
  EXPECT_TRUE(log.messages(spdlog::level::warn).empty());
}

}  // namespace
}  // namespace corvane
