// Which entries of a folder the polling watch counts: the files that the
// folder listings take, by their rule, and nothing else.

#include "watchers/directory_watcher_poll.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "loop/asio.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
