#include "watchers/watch_method.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace corvane {
namespace {

TEST(WatchMethodTest, NetworkAndFuseFileSystemsArePolled) {
  const struct {
    const char* file_system;
    std::uint64_t type;
    WatchMethod expected;
  } cases[] = {
      {"ext4", 0xEF53, WatchMethod::kNotifications},
      {"xfs", 0x58465342, WatchMethod::kNotifications},
      {"btrfs", 0x9123683E, WatchMethod::kNotifications},
      {"tmpfs", 0x01021994, WatchMethod::kNotifications},
      {"vfat", 0x4D44, WatchMethod::kNotifications},
      {"exfat", 0x2011BAB0, WatchMethod::kNotifications},
      {"overlayfs", 0x794C7630, WatchMethod::kNotifications},
      {"nfs", 0x6969, WatchMethod::kPolling},
      {"smb", 0x517B, WatchMethod::kPolling},
      {"smb2", 0xFE534D42, WatchMethod::kPolling},
      {"cifs", 0xFF534D42, WatchMethod::kPolling},
      {"cifs, sign-extended", 0xFFFFFFFFFF534D42, WatchMethod::kPolling},
      {"fuse", 0x65735546, WatchMethod::kPolling},
      {"9p", 0x01021997, WatchMethod::kPolling},
      {"ceph", 0x00C36400, WatchMethod::kPolling},
      {"afs", 0x5346414F, WatchMethod::kPolling},
      {"unknown", 0, WatchMethod::kNotifications},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(watch_method_for(c.type), c.expected) << c.file_system;
  }
}

TEST(WatchMethodTest, TheDebugLineNamesTheFolderAndTheMethod) {
  EXPECT_EQ(watch_method_line("/mnt/share/", WatchMethod::kPolling),
            "Watching /mnt/share/ by polling: it is on a network or FUSE file system.");
  EXPECT_EQ(watch_method_line("/srv/media", WatchMethod::kNotifications),
            "Watching /srv/media by inotify.");
}

}  // namespace
}  // namespace corvane
