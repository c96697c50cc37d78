#include "station/watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "errors/error.h"
#include "log/log.h"
#include "loop/asio.h"
#include "testing/log_capture.h"
#include "testing/run_loop.h"
#include "testing/temp_folder.h"
#include "testing/watcher_backends.h"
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
    for (const auto& r : capture.records()) {
      if (r.logger == LOGGER_NAME && r.level == spdlog::level::info) out.lines.push_back(r.message);
      if (r.logger == LOGGER_NAME && r.level == spdlog::level::warn)
        out.alerts.push_back(r.message);
      if (r.logger == WATCH_LOG) out.warnings.push_back(r.message);
    }
    return out;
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

  // The whole watch of a source folder at `source`, with the backend chosen
  // by the test.
  Outcome watch_source_during(const std::string& source, Scenario scenario, milliseconds linger) {
    return run(
        [&](std::function<void()> act) {
          return watch_source(source, SourceFileFilter(DEFAULT_EXTENSIONS), std::move(act),
                              GetParam().start);
        },
        std::move(scenario), linger);
  }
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

TEST_P(WatchBackendTest, RemovedFolderPlaysAsEmptyUntilItIsBack) {
  const std::string media = folder.make_folder("media");
  folder.write("media/notes.txt");
  milliseconds back_at{};
  const auto out = watch_source_during(
      media,
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(300ms);
        fs::remove_all(media);
        co_await sleep_for(2500ms);  // checked more than once while it is gone
        fs::create_directory(media);
        back_at = 2800ms;
        co_await sleep_for(2500ms);
        folder.write("media/new.mp4");  // seen by the watch made anew
      },
      3000ms);
  EXPECT_FALSE(out.ended);
  EXPECT_EQ(
      out.alerts,
      (std::vector<std::string>{media + " is missing or unreadable (No such file or directory); it "
                                        "plays as empty until it is back."}));
  EXPECT_EQ(out.lines, (std::vector<std::string>{media + " is back; watching it again.",
                                                 "Changes detected in " + media + "."}));
  // Once when it went, once when it came back, once for the new file.
  ASSERT_EQ(out.calls.size(), 3u);
  EXPECT_LE(out.calls[0], 300ms + 1500ms);
  EXPECT_GE(out.calls[1], back_at);
  EXPECT_LE(out.calls[1], back_at + FOLDER_CHECK_INTERVAL + 500ms);
}

TEST_P(WatchBackendTest, FolderReplacedUnderTheSameNameIsWatchedInstead) {
  const std::string media = folder.make_folder("media");
  folder.write("media/notes.txt");
  const std::string replacement = folder.make_folder("replacement");
  const auto out = watch_source_during(
      media,
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(300ms);
        fs::rename(media, folder.path() / "moved-away");
        fs::rename(replacement, media);
        co_await sleep_for(2500ms);
        folder.write("moved-away/old.mp4");  // no longer watched
        folder.write("media/new.mp4");
      },
      3000ms);
  EXPECT_FALSE(out.ended);
  EXPECT_TRUE(out.alerts.empty());
  EXPECT_EQ(out.lines,
            (std::vector<std::string>{media + " leads to another folder now; watching that one.",
                                      "Changes detected in " + media + "."}));
  EXPECT_EQ(out.calls.size(), 2u);
}

TEST_P(WatchBackendTest, LinkPointedElsewhereIsFollowed) {
  const std::string first = folder.make_folder("first");
  const std::string second = folder.make_folder("second");
  const std::string link = (folder.path() / "link").string();
  fs::create_directory_symlink(first, link);
  const auto out = watch_source_during(
      link,
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(300ms);
        fs::create_directory_symlink(second, folder.path() / "link.new");
        fs::rename(folder.path() / "link.new", link);
        co_await sleep_for(2500ms);
        folder.write("first/old.mp4");  // no longer watched
        folder.write("second/new.mp4");
      },
      3000ms);
  EXPECT_FALSE(out.ended);
  EXPECT_TRUE(out.alerts.empty());
  EXPECT_EQ(out.lines,
            (std::vector<std::string>{link + " leads to another folder now; watching that one.",
                                      "Changes detected in " + link + "."}));
  EXPECT_EQ(out.calls.size(), 2u);
}

TEST_P(WatchBackendTest, UnreadableFolderPlaysAsEmptyWithItsReason) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  const std::string media = folder.make_folder("media");
  const auto out = watch_source_during(
      media,
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(300ms);
        fs::permissions(media, fs::perms::none);
        co_await sleep_for(2500ms);
        fs::permissions(media, fs::perms::owner_all);
      },
      2500ms);
  EXPECT_FALSE(out.ended);
  EXPECT_EQ(out.alerts, (std::vector<std::string>{
                            media + " is missing or unreadable (Permission denied); it plays as "
                                    "empty until it is back."}));
  EXPECT_EQ(out.lines, (std::vector<std::string>{media + " is back; watching it again."}));
  EXPECT_EQ(out.calls.size(), 2u);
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
