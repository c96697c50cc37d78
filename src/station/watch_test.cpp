#include "station/watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "errors/error.h"
#include "log/log.h"
#include "loop/asio.h"
#include "loop/queue.h"
#include "loop/timers.h"
#include "testing/log_capture.h"
#include "testing/run_loop.h"
#include "testing/temp_folder.h"
#include "testing/virtual_time.h"
#include "testing/watcher_backends.h"
#include "watchers/folder_probe.h"
#include "watchers/source_file_filter.h"

namespace corvane {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::vector<std::string> DEFAULT_EXTENSIONS = {".mp4",  ".avi", ".mov", ".mkv",
                                                     ".webm", ".png", ".jpg", ".xspf"};

asio::awaitable<void> sleep_for(milliseconds d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

// What one watch did while a scenario of file changes ran.
struct Outcome {
  std::vector<milliseconds> calls;  // of the action, since the scenario began
  bool ended = false;               // the watch returned or failed
  std::exception_ptr failure;
  std::vector<std::string> lines;     // info lines of the program logger
  std::vector<std::string> alerts;    // warnings of the program logger
  std::vector<std::string> warnings;  // lines of the watchers' log
};

class WatchTestBase {
 protected:
  using Scenario = std::function<asio::awaitable<void>()>;

  WatchTestBase() {
    component_log(WATCH_LOG);  // made before the capture, so it is captured
  }

  // Runs `watch` (which calls the action it is given) while `scenario`
  // changes files, then `linger` longer. The context is destroyed with the
  // watch still running unless it ended.
  Outcome run(
      std::function<asio::awaitable<void>(std::function<void()>)> watch, Scenario scenario,
      milliseconds linger, std::function<void()> action = [] {}) {
    Outcome out;
    testing::LogCapture capture;
    {
      asio::io_context context;
      const auto start = steady_clock::now();
      asio::co_spawn(
          context, watch([&] {
            out.calls.push_back(duration_cast<milliseconds>(steady_clock::now() - start));
            action();
          }),
          [&](std::exception_ptr e) {
            out.ended = true;
            out.failure = e;
          });
      testing::run_until_finished(context, [&]() -> asio::awaitable<void> {
        co_await scenario();
        co_await sleep_for(linger);
      }());
    }
    collect(capture, out);
    return out;
  }

  // Sorts the lines that `capture` took into `out`.
  static void collect(const testing::LogCapture& capture, Outcome& out) {
    for (const auto& r : capture.records()) {
      if (r.logger == LOGGER_NAME && r.level == spdlog::level::info) out.lines.push_back(r.message);
      if (r.logger == LOGGER_NAME && r.level == spdlog::level::warn)
        out.alerts.push_back(r.message);
      if (r.logger == WATCH_LOG) out.warnings.push_back(r.message);
    }
  }

  testing::TempFolder folder;
};

// The same watch over each backend.
class WatchBackendTest : public WatchTestBase,
                         public ::testing::TestWithParam<testing::WatcherBackend> {
 protected:
  // As the settings would give it: with a trailing separator, kept as is.
  std::string path() const { return folder.path().string() + "/"; }

  Outcome watch_during(
      Scenario scenario, milliseconds linger, std::function<void()> action = [] {}) {
    return run([&](std::function<void()> act) { return watch_with(GetParam(), path(), act); },
               std::move(scenario), linger, std::move(action));
  }

  // watch_coro with the backend chosen by the test.
  static asio::awaitable<void> watch_with(testing::WatcherBackend backend, std::string path,
                                          std::function<void()> action) {
    auto watcher = backend.start(co_await asio::this_coro::executor, path,
                                 SourceFileFilter(DEFAULT_EXTENSIONS), WATCH_GROUPING_TIME);
    co_await report_batches(*watcher, std::move(path), std::move(action));
  }

  std::vector<std::string> one_line() const { return {"Changes detected in " + path() + "."}; }
};

TEST_P(WatchBackendTest, MediaFileAddedGivesOneBatch) {
  folder.write("old.mp4");
  folder.write("notes.txt");
  const auto out = watch_during(
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(300ms);
        folder.write("clip.mp4", std::string(100000, 'v'));
      },
      3000ms);
  EXPECT_EQ(out.calls.size(), 1u);
  EXPECT_EQ(out.lines, one_line());
  EXPECT_FALSE(out.ended);
}

TEST_P(WatchBackendTest, OtherFilesAndFoldersGiveNothing) {
  folder.write("old.mp4");
  folder.write("notes.txt");
  const auto out = watch_during(
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(300ms);
        folder.write("notes.txt", "changed");
        folder.write("clip.mp4.part", "partial");
        folder.write("readme");
        fs::create_directory(folder.path() / "sub.mp4");  // a folder, not a file
        folder.write("sub.mp4/inner.mp4");                // inside a sub-folder
        co_return;
      },
      2500ms);
  EXPECT_TRUE(out.calls.empty());
  EXPECT_TRUE(out.lines.empty());
}

TEST_P(WatchBackendTest, SeveralFilesCopiedAtOnceGiveOneBatch) {
  const auto out = watch_during(
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(300ms);
        for (const char* name : {"a.mp4", "b.avi", "c.MKV", "d.png", "list.xspf"}) {
          folder.write(name, std::string(200000, 'x'));
        }
      },
      3000ms);
  EXPECT_EQ(out.calls.size(), 1u);
  EXPECT_EQ(out.lines, one_line());
}

TEST_P(WatchBackendTest, ChangesAndRemovalsAreBatchesToo) {
  folder.write("a.mp4", "first");
  folder.write("b.mp4", "first");
  const auto out = watch_during(
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(300ms);
        // Apart by more than two listings of the polling watcher (1 s each),
        // so that each change settles on its own.
        folder.write("a.mp4", "rewritten, longer");
        co_await sleep_for(2500ms);
        fs::remove(folder.path() / "a.mp4");
        co_await sleep_for(2500ms);
        fs::rename(folder.path() / "b.mp4", folder.path() / "b.mkv");
      },
      3000ms);
  EXPECT_EQ(out.calls.size(), 3u);
  EXPECT_EQ(out.lines.size(), 3u);
}

TEST_P(WatchBackendTest, SlowWriterGivesOneBatchAfterItEnds) {
  const auto upload = folder.path() / "upload.mp4";
  constexpr std::uintmax_t PIECES = 30;
  std::vector<std::uintmax_t> sizes_seen;
  const auto out = watch_during(
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(300ms);
        // One open file written a piece every 100 ms for 3 s, more often
        // than the polling watcher lists the folder.
        std::ofstream out(upload, std::ios::binary);
        for (std::uintmax_t i = 0; i < PIECES; ++i) {
          out << std::string(1024, 'u') << std::flush;
          co_await sleep_for(100ms);
        }
      },
      3000ms, [&] { sizes_seen.push_back(fs::file_size(upload)); });
  ASSERT_EQ(out.calls.size(), 1u);
  EXPECT_GE(out.calls[0], 300ms + 3000ms);
  EXPECT_EQ(sizes_seen, std::vector<std::uintmax_t>{PIECES * 1024});
  EXPECT_EQ(out.lines, one_line());
}

TEST_P(WatchBackendTest, FileWrittenUnderAnotherNameAndRenamedInGivesOneBatch) {
  const auto out = watch_during(
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(300ms);
        // As a synchronising copy does it: a hidden name first, then the
        // real one.
        std::ofstream out(folder.path() / ".clip.mp4.Qx81Zb", std::ios::binary);
        for (int i = 0; i < 10; ++i) {
          out << std::string(1024, 'r') << std::flush;
          co_await sleep_for(100ms);
        }
        out.close();
        fs::rename(folder.path() / ".clip.mp4.Qx81Zb", folder.path() / "clip.mp4");
      },
      3000ms);
  EXPECT_EQ(out.calls.size(), 1u);
  EXPECT_EQ(out.lines, one_line());
}

TEST_P(WatchBackendTest, LinksMadeInTheFolderAreBatches) {
  testing::TempFolder elsewhere;
  const std::string target = elsewhere.write("film.mp4", "complete");
  const auto out = watch_during(
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(300ms);
        fs::create_symlink(target, folder.path() / "symbolic.mp4");
        co_await sleep_for(2500ms);
        fs::create_hard_link(folder.write("kept.txt", "complete"), folder.path() / "hard.mp4");
      },
      3000ms);
  EXPECT_EQ(out.calls.size(), 2u);
  EXPECT_EQ(out.lines.size(), 2u);
}

TEST_P(WatchBackendTest, ChangesThatKeepComingAreCutIntoBatches) {
  const auto out = watch_during(
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(300ms);
        for (int i = 0; i < 60; ++i) {  // a new file every 100 ms for 6 s
          folder.write("burst-" + std::to_string(i) + ".mp4");
          co_await sleep_for(100ms);
        }
      },
      3000ms);
  ASSERT_GE(out.calls.size(), 2u);
  EXPECT_LE(out.calls.size(), 3u);
  // The first batch is cut 3600 ms after the burst began (at 300 ms), not
  // when it ends; a polling watcher counts from the listing before it saw
  // the first change, which may be up to one listing interval (1 s) earlier.
  EXPECT_GE(out.calls[0], 300ms + 3600ms - 1000ms);
  EXPECT_LE(out.calls[0], 300ms + 3600ms + 1500ms);
  EXPECT_EQ(out.lines.size(), out.calls.size());
}

TEST_P(WatchBackendTest, RemovedFolderEndsTheWatch) {
  folder.write("notes.txt");
  const auto out = watch_during(
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(300ms);
        fs::remove_all(folder.path());
        co_return;
      },
      2500ms);
  EXPECT_TRUE(out.ended);
  EXPECT_FALSE(out.failure);
  EXPECT_TRUE(out.calls.empty());
  std::vector<std::string> expected = {"Stopped watching " + path() +
                                       ": the folder was removed or moved."};
  // The platform's watcher tells how it watches the folder.
  if (GetParam().name == std::string("platform")) {
    expected.insert(expected.begin(), "Watching " + path() + " by inotify.");
  }
  EXPECT_EQ(out.warnings, expected);
}

TEST_P(WatchBackendTest, FailureOfTheActionPassesOut) {
  const auto out = watch_during(
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(300ms);
        folder.write("clip.mp4");
        co_return;
      },
      3000ms, [] { throw ValueError("Rebuild failed."); });
  ASSERT_TRUE(out.ended);
  ASSERT_TRUE(out.failure);
  try {
    std::rethrow_exception(out.failure);
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "Rebuild failed.");
  }
  EXPECT_EQ(out.lines, one_line());
}

INSTANTIATE_TEST_SUITE_P(Backends, WatchBackendTest,
                         ::testing::Values(testing::platform_watcher(), testing::poll_watcher()),
                         [](const auto& info) { return std::string(info.param.name); });

// watch_source on virtual time, over watchers that the test drives: the
// folders and their probes are real, and the watcher reports a batch or
// ends its stream when the scenario says. That the platform's watchers see
// the changes, and end their stream when the folder goes, is for the
// backend tests above.
class WatchSourceTest : public WatchTestBase, public ::testing::Test {
 protected:
  // A watcher that reports what the test tells it.
  class FakeWatcher : public DirectoryWatcher {
   public:
    FakeWatcher(asio::any_io_executor executor, WatchSourceTest& test)
        : _events(std::move(executor)), _test(test) {
      _test.current = this;
      ++_test.live;
    }
    ~FakeWatcher() override {
      if (_test.current == this) _test.current = nullptr;
      --_test.live;
    }
    FakeWatcher(const FakeWatcher&) = delete;
    FakeWatcher& operator=(const FakeWatcher&) = delete;

    void report_batch() { _events.put_nowait(true); }
    void end_stream() { _events.put_nowait(false); }

    asio::awaitable<bool> next_batch() override {
      if (_ended) co_return false;
      _ended = !co_await _events.get();
      co_return !_ended;
    }

   private:
    Queue<bool> _events;
    WatchSourceTest& _test;
    bool _ended = false;
  };

  // Whether the watcher ends its stream as the folder goes, as the
  // platform's watchers do once they notice, or stays silent so that the
  // check once a second finds it.
  struct Noticed {
    const char* name;
    bool stream_ends;
  };
  static constexpr Noticed NOTICED[] = {{"the watcher ends its stream", true},
                                        {"the folder check finds it", false}};

  // Starts a watcher as watch_directory does, noting which folder it
  // watches.
  std::unique_ptr<DirectoryWatcher> start(asio::any_io_executor executor, const std::string& path,
                                          milliseconds grouping) {
    EXPECT_EQ(grouping, WATCH_GROUPING_TIME);
    const FolderProbe probe = probe_folder(path);
    if (!probe.readable) throw Error("Cannot watch " + path + ": " + probe.reason + ".");
    watched.push_back(probe.inode);
    return std::make_unique<FakeWatcher>(std::move(executor), *this);
  }

  // The scenario's steps: the watcher that runs reports a batch or ends
  // its stream; the time passes.
  void report_batch() {
    ASSERT_NE(current, nullptr);
    current->report_batch();
  }
  void end_stream() {
    ASSERT_NE(current, nullptr);
    current->end_stream();
  }
  asio::awaitable<void> pause(milliseconds d) { return time->wait(d); }

  // Runs the whole watch of a source folder at `source`, looking at it once
  // a second on virtual time, while `scenario` runs, then `linger` longer.
  // The loop is destroyed with the watch still running unless it ended.
  Outcome watch_source_during(const std::string& source, Scenario scenario, milliseconds linger) {
    Outcome out;
    watched.clear();
    testing::LogCapture capture;
    {
      asio::io_context context;
      testing::VirtualTime virtual_time(context);
      time = &virtual_time;
      asio::co_spawn(
          context,
          watch_source(
              source, SourceFileFilter(DEFAULT_EXTENSIONS),
              [&] { out.calls.push_back(duration_cast<milliseconds>(virtual_time.now())); },
              [this](asio::any_io_executor executor, std::string path, FileFilter,
                     milliseconds grouping) { return start(std::move(executor), path, grouping); },
              FOLDER_CHECK_INTERVAL, virtual_time),
          [&](std::exception_ptr e) {
            out.ended = true;
            out.failure = e;
          });
      bool finished = false;
      std::exception_ptr scenario_failure;
      auto steps = [&]() -> asio::awaitable<void> {
        co_await scenario();
        co_await pause(linger);
      };
      asio::co_spawn(context, steps(), [&](std::exception_ptr e) {
        finished = true;
        scenario_failure = e;
      });
      EXPECT_TRUE(virtual_time.run_until([&] { return finished; }));
      time = nullptr;
      if (scenario_failure) std::rethrow_exception(scenario_failure);
    }
    EXPECT_EQ(live, 0);
    collect(capture, out);
    return out;
  }

  testing::VirtualTime* time = nullptr;
  FakeWatcher* current = nullptr;      // the watcher that runs
  int live = 0;                        // watchers not yet destroyed
  std::vector<std::uint64_t> watched;  // the folders watched, in order
};

TEST_F(WatchSourceTest, RemovedFolderPlaysAsEmptyUntilItIsBack) {
  for (const auto& c : NOTICED) {
    SCOPED_TRACE(c.name);
    const std::string media = folder.make_folder(std::to_string(&c - NOTICED) + "/media");
    folder.write(std::to_string(&c - NOTICED) + "/media/notes.txt");
    std::uint64_t made_anew = 0;
    const auto out = watch_source_during(
        media,
        [&]() -> asio::awaitable<void> {
          co_await pause(300ms);
          fs::remove_all(media);
          if (c.stream_ends) end_stream();
          co_await pause(2500ms);  // checked more than once while it is gone
          fs::create_directory(media);
          made_anew = probe_folder(media).inode;
          co_await pause(2500ms);
          report_batch();  // a file in the folder made anew
        },
        3000ms);
    EXPECT_FALSE(out.ended);
    EXPECT_EQ(out.alerts, (std::vector<std::string>{
                              media + " is missing or unreadable (No such file or directory); it "
                                      "plays as empty until it is back."}));
    EXPECT_EQ(out.lines, (std::vector<std::string>{media + " is back; watching it again.",
                                                   "Changes detected in " + media + "."}));
    // Once when it went, once at the first check after it came back (at
    // 2800 ms), once for the new file.
    const auto gone = c.stream_ends ? 300ms : 1000ms;
    const auto back = c.stream_ends ? 3300ms : 3000ms;
    EXPECT_EQ(out.calls, (std::vector<milliseconds>{gone, back, 5300ms}));
    ASSERT_EQ(watched.size(), 2u);
    EXPECT_EQ(watched[1], made_anew);
  }
}

TEST_F(WatchSourceTest, FolderReplacedUnderTheSameNameIsWatchedInstead) {
  for (const auto& c : NOTICED) {
    SCOPED_TRACE(c.name);
    const std::string dir = std::to_string(&c - NOTICED);
    const std::string media = folder.make_folder(dir + "/media");
    folder.write(dir + "/media/notes.txt");
    const std::string replacement = folder.make_folder(dir + "/replacement");
    const std::vector<std::uint64_t> folders = {probe_folder(media).inode,
                                                probe_folder(replacement).inode};
    const auto out = watch_source_during(
        media,
        [&]() -> asio::awaitable<void> {
          co_await pause(300ms);
          fs::rename(media, folder.path() / dir / "moved-away");
          fs::rename(replacement, media);
          if (c.stream_ends) end_stream();
          co_await pause(2500ms);
          EXPECT_EQ(live, 1);  // the moved folder is no longer watched
          report_batch();      // a file in the new folder
        },
        3000ms);
    EXPECT_FALSE(out.ended);
    EXPECT_TRUE(out.alerts.empty());
    EXPECT_EQ(out.lines,
              (std::vector<std::string>{media + " leads to another folder now; watching that one.",
                                        "Changes detected in " + media + "."}));
    EXPECT_EQ(out.calls, (std::vector<milliseconds>{c.stream_ends ? 300ms : 1000ms, 2800ms}));
    EXPECT_EQ(watched, folders);
  }
}

TEST_F(WatchSourceTest, LinkPointedElsewhereIsFollowed) {
  for (const auto& c : NOTICED) {
    SCOPED_TRACE(c.name);
    const std::string dir = std::to_string(&c - NOTICED);
    const std::string first = folder.make_folder(dir + "/first");
    const std::string second = folder.make_folder(dir + "/second");
    const std::string link = (folder.path() / dir / "link").string();
    fs::create_directory_symlink(first, link);
    const std::vector<std::uint64_t> folders = {probe_folder(first).inode,
                                                probe_folder(second).inode};
    const auto out = watch_source_during(
        link,
        [&]() -> asio::awaitable<void> {
          co_await pause(300ms);
          fs::create_directory_symlink(second, folder.path() / dir / "link.new");
          fs::rename(folder.path() / dir / "link.new", link);
          if (c.stream_ends) end_stream();
          co_await pause(2500ms);
          EXPECT_EQ(live, 1);  // the first folder is no longer watched
          report_batch();      // a file in the second folder
        },
        3000ms);
    EXPECT_FALSE(out.ended);
    EXPECT_TRUE(out.alerts.empty());
    EXPECT_EQ(out.lines,
              (std::vector<std::string>{link + " leads to another folder now; watching that one.",
                                        "Changes detected in " + link + "."}));
    EXPECT_EQ(out.calls, (std::vector<milliseconds>{c.stream_ends ? 300ms : 1000ms, 2800ms}));
    EXPECT_EQ(watched, folders);
  }
}

TEST_F(WatchSourceTest, UnreadableFolderPlaysAsEmptyWithItsReason) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  for (const auto& c : NOTICED) {
    SCOPED_TRACE(c.name);
    const std::string media = folder.make_folder(std::to_string(&c - NOTICED) + "/media");
    const auto out = watch_source_during(
        media,
        [&]() -> asio::awaitable<void> {
          co_await pause(300ms);
          fs::permissions(media, fs::perms::none);
          if (c.stream_ends) end_stream();
          co_await pause(2500ms);
          fs::permissions(media, fs::perms::owner_all);
        },
        2500ms);
    EXPECT_FALSE(out.ended);
    EXPECT_EQ(out.alerts, (std::vector<std::string>{
                              media + " is missing or unreadable (Permission denied); it plays as "
                                      "empty until it is back."}));
    EXPECT_EQ(out.lines, (std::vector<std::string>{media + " is back; watching it again."}));
    EXPECT_EQ(out.calls, (std::vector<milliseconds>{c.stream_ends ? 300ms : 1000ms,
                                                    c.stream_ends ? 3300ms : 3000ms}));
  }
}

// watch_coro itself, on this build's backend.
class WatchCoroTest : public WatchTestBase, public ::testing::Test {};

TEST_F(WatchCoroTest, LogsEachBatchAndCallsTheAction) {
  const std::string path = folder.path().string();
  int calls = 0;
  const auto out = run(
      [&](std::function<void()> act) {
        return watch_coro(path, SourceFileFilter(DEFAULT_EXTENSIONS), std::move(act));
      },
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(300ms);
        folder.write("CLIP.MP4");
        co_await sleep_for(4500ms);  // beyond the grouping time
        folder.write("next.webm");
      },
      3000ms, [&] { ++calls; });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(out.lines, (std::vector<std::string>{"Changes detected in " + path + ".",
                                                 "Changes detected in " + path + "."}));
}

TEST_F(WatchCoroTest, FolderThatCannotBeWatchedFails) {
  const std::string missing = (folder.path() / "missing").string();
  const std::string file = folder.write("file.mp4");
  struct Case {
    std::string path;
    std::string message;
    bool not_found;
  } cases[] = {
      {missing, "Cannot watch " + missing + ": No such file or directory.", true},
      {file, "Cannot watch " + file + ": Not a directory.", false},
  };
  for (const auto& c : cases) {
    asio::io_context context;
    try {
      testing::run_until_finished(context,
                                  watch_coro(c.path, SourceFileFilter(DEFAULT_EXTENSIONS), [] {}));
      ADD_FAILURE() << c.path;
    } catch (const FileNotFoundError& e) {
      EXPECT_TRUE(c.not_found);
      EXPECT_EQ(e.what(), c.message);
    } catch (const Error& e) {
      EXPECT_FALSE(c.not_found);
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace corvane
