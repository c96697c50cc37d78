/*
 * Checks which file system types are polled and the exact wording of the debug line. Both tests
 * only compare returned values: no folder is mounted or watched, and the platform is passed in, so
 * the expected texts hold on whichever system runs the tests.
 */
#include "watchers/watch_method.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace corvane {
namespace {

// CIFS appears twice because 0xFF534D42 has its top bit set: held in a signed 32-bit field and
// widened to 64 bits, it becomes 0xFFFFFFFFFF534D42, and both forms must be polled. The last row
// fixes the fallback: a type that is not recognised gets notifications.
TEST(WatchMethodTest, NetworkAndFuseFileSystemsArePolled) {
  const struct {
    const char* file_system;
    std::uint64_t type;
    WatchMethod expected;
  } cases[] = {
      {"ext4", 0xEF53, WatchMethod::NOTIFICATIONS},
      {"xfs", 0x58465342, WatchMethod::NOTIFICATIONS},
      {"btrfs", 0x9123683E, WatchMethod::NOTIFICATIONS},
      {"tmpfs", 0x01021994, WatchMethod::NOTIFICATIONS},
      {"vfat", 0x4D44, WatchMethod::NOTIFICATIONS},
      {"exfat", 0x2011BAB0, WatchMethod::NOTIFICATIONS},
      {"overlayfs", 0x794C7630, WatchMethod::NOTIFICATIONS},
      {"nfs", 0x6969, WatchMethod::POLLING},
      {"smb", 0x517B, WatchMethod::POLLING},
      {"smb2", 0xFE534D42, WatchMethod::POLLING},
      {"cifs", 0xFF534D42, WatchMethod::POLLING},
      {"cifs, sign-extended", 0xFFFFFFFFFF534D42, WatchMethod::POLLING},
      {"fuse", 0x65735546, WatchMethod::POLLING},
      {"9p", 0x01021997, WatchMethod::POLLING},
      {"ceph", 0x00C36400, WatchMethod::POLLING},
      {"afs", 0x5346414F, WatchMethod::POLLING},
      {"unknown", 0, WatchMethod::NOTIFICATIONS},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(watch_method_for(c.type), c.expected) << c.file_system;
  }
}

// The folder is expected exactly as given, trailing slash and backslashes included. The platform
// changes both the name of the notification service and the reason given for polling.
TEST(WatchMethodTest, TheDebugLineNamesTheFolderAndTheMethod) {
  EXPECT_EQ(watch_method_line("/mnt/share/", WatchMethod::POLLING, Platform::OTHER),
            "Watching /mnt/share/ by polling: it is on a network or FUSE file system.");
  EXPECT_EQ(watch_method_line("/srv/media", WatchMethod::NOTIFICATIONS, Platform::OTHER),
            "Watching /srv/media by inotify.");
  EXPECT_EQ(watch_method_line("\\\\server\\media", WatchMethod::POLLING, Platform::WINDOWS),
            "Watching \\\\server\\media by polling: it is on a network drive.");
  EXPECT_EQ(watch_method_line("C:\\Media", WatchMethod::NOTIFICATIONS, Platform::WINDOWS),
            "Watching C:\\Media by ReadDirectoryChangesW.");
}

}  // namespace
}  // namespace corvane
