/*
 * Puts each path through is_remote_folder and attribute_cache_time, which must agree:
 * NETWORK_ATTRIBUTE_CACHE for a remote folder, 0 ms for a local one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "testing/temp_folder.h"
#include "watchers/attribute_cache.h"
#include "watchers/remote_folder.h"

namespace corvane {
namespace {

TEST(RemoteFolderTest, UncPathsAreRemoteAndLocalDrivesAreNot) {
  testing::TempFolder t;
  const struct {
    std::string path;
    bool remote;
  } cases[] = {
      {"\\\\server\\share\\media", true},
      {"//server/share/media", true},
      {"\\\\?\\UNC\\server\\share\\media", true},
      {t.path().string(), false},
      {t / "missing", false},
      {"\\\\?\\" + t.path().string(), false},
      {"media", false},
  };
  // is_remote_folder knows the share paths by their text, so no server is needed. The local rows
  // rely on the temporary folder and the current directory being on local drives.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_remote_folder(c.path), c.remote);
    EXPECT_EQ(attribute_cache_time(c.path), c.remote
                                                ? std::chrono::milliseconds(NETWORK_ATTRIBUTE_CACHE)
                                                : std::chrono::milliseconds(0));
  }
}

}  // namespace
}  // namespace corvane
