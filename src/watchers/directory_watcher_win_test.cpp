// The Windows watcher's own cases. Windows reports each write as it
// happens and never a writer's closing, so the watcher looks at the
// written files itself; and a folder removed or moved ends no read by
// itself.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "errors/error.h"
#include "files/wide_text.h"
#include "log/log.h"
#include "loop/asio.h"
#include "testing/log_capture.h"
#include "testing/temp_folder.h"
#include "watchers/directory_watcher.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Long enough for a batch: the settle time for the writes to go quiet, one
// more for the file's size to be seen still, and one for the batch.
constexpr auto BATCH_WITHIN = 3s;
// Long enough for a batch that should not come to have come.
constexpr auto NONE_WITHIN = 1500ms;

class WindowsWatcherTest : public ::testing::Test {
 protected:
  WindowsWatcherTest() { component_log(WATCH_LOG); }  // made before any capture

  void start() { start_at(_folder.path().string()); }
  void start_at(const std::string& folder) {
    _watcher = watch_directory(
        _context.get_executor(), folder,
        [](std::string_view name) { return name.ends_with(".mp4"); }, 3600ms);
  }

  // Runs the loop until the watcher reports or `limit` has passed; none
  // when it has not reported. A call left waiting goes on in the next.
  std::optional<bool> next_batch(std::chrono::milliseconds limit) {
    if (!_waiting) {
      _waiting = true;
      asio::co_spawn(_context, _watcher->next_batch(), [this](std::exception_ptr e, bool batch) {
        _waiting = false;
        _batch = e ? std::nullopt : std::optional(batch);
        _context.stop();
      });
    }
    _batch.reset();
    _context.restart();
    _context.run_for(limit);
    return _batch;
  }

  testing::TempFolder _folder;
  asio::io_context _context;
  std::unique_ptr<DirectoryWatcher> _watcher;
  bool _waiting = false;
  std::optional<bool> _batch;
};

TEST_F(WindowsWatcherTest, FilesMadeRenamedAndRemovedMakeBatches) {
  _folder.write("old.mp4");
  start();
  const struct {
    const char* what;
    std::function<void()> act;
    bool batch;
  } steps[] = {
      {"a file the filter refuses", [&] { _folder.write("notes.txt"); }, false},
      {"a file written", [&] { _folder.write("clip.mp4", "abc"); }, true},
      {"a file written again", [&] { _folder.write("clip.mp4", "abcdef"); }, true},
      {"renamed to a name the filter takes",
       [&] { fs::rename(_folder.path() / "notes.txt", _folder.path() / "notes.mp4"); }, true},
      {"renamed", [&] { fs::rename(_folder.path() / "clip.mp4", _folder.path() / "new.mp4"); },
       true},
      {"a file there before the watch, removed", [&] { fs::remove(_folder.path() / "old.mp4"); },
       true},
      {"a folder with a name the filter takes", [&] { _folder.make_folder("folder.mp4"); }, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(next_batch(step.batch ? BATCH_WITHIN : NONE_WITHIN),
              step.batch ? true : std::optional<bool>());
  }
}

TEST_F(WindowsWatcherTest, AFileHeldOpenForWritingCountsOnceClosed) {
  start();
  const std::wstring path = wide_path(_folder / "clip.mp4");
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
  EXPECT_EQ(next_batch(NONE_WITHIN), std::nullopt) << "a batch while the writer holds the file";
  CloseHandle(file);
  EXPECT_EQ(next_batch(BATCH_WITHIN), true);
}

TEST_F(WindowsWatcherTest, ChangesDroppedWhileNobodyReadIsABatch) {
  start();
  next_batch(100ms);  // the read is waiting
  // Only .mp4 files count, and none is made: without the entries dropped
  // there would be no batch at all. Each name takes some 40 bytes of the
  // read's room, so this is more than it holds.
  for (int i = 0; i < 1500; ++i) _folder.write("note" + std::to_string(i) + ".txt");
  EXPECT_EQ(next_batch(BATCH_WITHIN), true);
}

// A folder removed while watched stays until the watch lets go of it (and
// under Wine, whose files are the host's, nothing tells it apart until
// then), so moves stand for removals here.
TEST_F(WindowsWatcherTest, TheFolderMovedAwayOrReplacedEndsTheBatches) {
  const std::string media = _folder / "media";
  const std::string away = _folder / "away";
  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"moved away", [&] { fs::rename(media, away); }},
      {"another folder moved in under its name",
       [&] {
         fs::rename(media, away);
         fs::create_directory(media);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(away);
    fs::create_directory(media);
    _folder.write("media\\old.mp4");
    testing::LogCapture capture;
    start_at(media);
    fs::remove(_folder / "media\\old.mp4");
    c.act();
    EXPECT_EQ(next_batch(BATCH_WITHIN), true) << "the removal seen before must come first";
    EXPECT_EQ(next_batch(BATCH_WITHIN), false);
    EXPECT_EQ(next_batch(100ms), false) << "a later call must end at once";
    const auto lines = capture.messages(spdlog::level::debug);
    const std::string stopped = "Stopped watching " + media + ": the folder was removed or moved.";
    EXPECT_NE(std::find(lines.begin(), lines.end(), stopped), lines.end())
        << ::testing::PrintToString(lines);
    _watcher.reset();
    fs::remove_all(media);
  }
}

TEST_F(WindowsWatcherTest, AFolderThatCannotBeWatchedFails) {
  const std::string missing = _folder / "missing";
  const std::string file = _folder.write("clip.mp4");
  const struct {
    std::string path;
    bool not_found;
  } cases[] = {{missing, true}, {missing + "\\inner", true}, {file, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      start_at(c.path);
      ADD_FAILURE() << "watched";
    } catch (const Error& e) {
      const std::string text = e.what();
      EXPECT_TRUE(text.starts_with("Cannot watch " + c.path + ": ")) << text;
      EXPECT_TRUE(text.ends_with(".") && !text.ends_with("..")) << text;
      EXPECT_EQ(dynamic_cast<const FileNotFoundError*>(&e) != nullptr, c.not_found) << text;
    }
  }
}

}  // namespace
}  // namespace corvane
