/*
 * Checks the mapping from file system type to cache time on fixed numbers, then the folder lookup
 * on a real temporary folder and a missing path.
 */
#include "watchers/attribute_cache.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "testing/temp_folder.h"

namespace corvane {
namespace {

using std::chrono::milliseconds;

TEST(AttributeCacheTest, SharedFileSystemsHideChangesForUpToAMinute) {
  const struct {
    const char* file_system;
    // A signed 32-bit 0xFF534D42 widened to 64 bits gains set upper bits, and that form must match
    // too.
    std::uint64_t type;
    milliseconds expected;
  } cases[] = {
      {"ext4", 0xEF53, milliseconds(0)},
      {"tmpfs", 0x01021994, milliseconds(0)},
      {"overlayfs", 0x794C7630, milliseconds(0)},
      {"nfs", 0x6969, milliseconds(60'000)},
      {"smb2", 0xFE534D42, milliseconds(60'000)},
      {"cifs, sign-extended", 0xFFFFFFFFFF534D42, milliseconds(60'000)},
      {"fuse", 0x65735546, milliseconds(60'000)},
      {"ceph", 0x00C36400, milliseconds(60'000)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(attribute_cache_time_for(c.type), c.expected) << c.file_system;
  }
}

TEST(AttributeCacheTest, ALocalOrMissingFolderHasNone) {
  testing::TempFolder folder;
  // Holds only while temporary folders lie on a file system that maps to zero.
  EXPECT_EQ(attribute_cache_time(folder.path().string()), milliseconds(0));
  EXPECT_EQ(attribute_cache_time((folder.path() / "missing").string()), milliseconds(0));
}

}  // namespace
}  // namespace corvane
