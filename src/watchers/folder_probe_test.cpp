/*
 * Runs probe_folder on real folders, a file and a symbolic link in a temporary folder, and
 * compares the results through same_folder. `media` keeps the values of the first probe while
 * later steps change what the link and the old name lead to, so the order of the steps matters.
 */
#include "watchers/folder_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/temp_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(FolderProbeTest, TellsWhatThePathLeadsTo) {
  testing::TempFolder t;
  const std::string folder = t.make_folder("media");
  const std::string other = t.make_folder("other");
  const std::string file = t.write("file.mp4");
  fs::create_directory_symlink(folder, t.path() / "link");
  const std::string link = (t.path() / "link").string();

  const FolderProbe media = probe_folder(folder);
  ASSERT_TRUE(media.readable);
  EXPECT_EQ(media.reason, "");
  EXPECT_TRUE(media.same_folder(probe_folder(folder)));
  EXPECT_TRUE(media.same_folder(probe_folder(link)));  // a link counts as its target
  EXPECT_FALSE(media.same_folder(probe_folder(other)));

  const struct {
    std::string path;
    const char* reason;
  } unreadable[] = {
      {(t.path() / "missing").string(), "No such file or directory"},
      {file, "Not a directory"},
  };
  for (const auto& c : unreadable) {
    const FolderProbe probe = probe_folder(c.path);
    EXPECT_FALSE(probe.readable) << c.path;
    EXPECT_EQ(probe.reason, c.reason) << c.path;
    // same_folder needs both sides readable, so a failed probe, whose device and inode stay 0,
    // does not match even itself.
    EXPECT_FALSE(probe.same_folder(probe)) << c.path;
  }

  // Pointed elsewhere, the link leads to another folder.
  fs::remove(link);
  fs::create_directory_symlink(other, link);
  EXPECT_FALSE(media.same_folder(probe_folder(link)));
  // A folder moved in under the old name is another folder too.
  fs::rename(folder, t.path() / "away");
  // The first folder still exists as "away", so the new one cannot be given its inode number, as
  // could happen after a removal.
  fs::create_directory(folder);
  EXPECT_FALSE(media.same_folder(probe_folder(folder)));
}

}  // namespace
}  // namespace corvane
