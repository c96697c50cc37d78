/*
 * Checks the Windows probe against real folders: different spellings of one path must give the
 * same identity, and a different folder under the same name must not. The link case is a test of
 * its own because it is skipped where links cannot be made.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "files/wide_text.h"
#include "testing/temp_folder.h"
#include "watchers/folder_probe.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Built the same way as the probe's reason, so the comparison holds whatever language the system's
// messages are in.
std::string message(DWORD error) { return std::system_category().message(static_cast<int>(error)); }

TEST(FolderProbeWinTest, TellsWhatThePathLeadsTo) {
  testing::TempFolder t;
  const std::string folder = t.make_folder("media");
  const std::string other = t.make_folder("other");
  const std::string file = t.write("file.mp4");
  std::string forward = folder;
  std::replace(forward.begin(), forward.end(), '\\', '/');

  const FolderProbe media = probe_folder(folder);
  ASSERT_TRUE(media.readable);
  EXPECT_EQ(media.reason, "");
  EXPECT_TRUE(media.same_folder(probe_folder(folder)));
  // A trailing separator or forward slashes change only the spelling; the identity comes from the
  // opened folder, not from its path.
  EXPECT_TRUE(media.same_folder(probe_folder(folder + "\\")));
  EXPECT_TRUE(media.same_folder(probe_folder(forward)));
  EXPECT_FALSE(media.same_folder(probe_folder(other)));

  const struct {
    std::string path;
    std::string reason;
  } unreadable[] = {
      {t / "missing", message(ERROR_FILE_NOT_FOUND)},
      {file, message(ERROR_DIRECTORY)},
  };
  for (const auto& c : unreadable) {
    SCOPED_TRACE(c.path);
    const FolderProbe probe = probe_folder(c.path);
    EXPECT_FALSE(probe.readable);
    EXPECT_EQ(probe.reason, c.reason);
    // Both probes must be readable to match, so equal zero identities do not count as one folder.
    EXPECT_FALSE(probe.same_folder(probe));
  }

  // A folder moved in under the old name is another folder.
  fs::rename(folder, t.path() / "away");
  fs::create_directory(folder);
  EXPECT_FALSE(media.same_folder(probe_folder(folder)));
  // A rename on the same volume keeps the file index, so the first probe still matches the folder
  // under its new name.
  EXPECT_TRUE(media.same_folder(probe_folder(t / "away")));
}

TEST(FolderProbeWinTest, ALinkLeadsToItsTarget) {
  testing::TempFolder t;
  const std::string folder = t.make_folder("media");
  const std::string link = t / "link";
  const bool made = CreateSymbolicLinkW(
      wide_path(link).c_str(), wide_path(folder).c_str(),
      SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  // Some systems (Wine) report links made that are not there.
  if (!made || GetFileAttributesW(wide_path(link).c_str()) == INVALID_FILE_ATTRIBUTES) {
    // GTEST_SKIP returns from the test, so the probe below runs only with a link in place.
    GTEST_SKIP() << "no symbolic links here";
  }
  EXPECT_TRUE(probe_folder(folder).same_folder(probe_folder(link)));
}

}  // namespace
}  // namespace corvane
