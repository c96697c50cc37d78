/*
 * Checks the filter that accepts a file by the ending of its name: how letter case and position
 * decide the answer, and that filters built with different endings do not affect each other.
 */
#include "watchers/watchers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// The media extensions of the defaults, then the playlist extension.
const std::vector<std::string> kDefaults = {".mp4",  ".avi", ".mov", ".mkv",
                                            ".webm", ".png", ".jpg", ".xspf"};

// Only the name is lower-cased, so the ending ".MP4" refuses even "clip.MP4", which is compared as
// "clip.mp4". The ending "4" shows that no dot is needed, and an empty list of endings accepts
// nothing.
TEST(SourceFileFilterTest, NameInLowerCaseEndsWithAnExtensionAsWritten) {
  struct Case {
    std::vector<std::string> extensions;
    const char* name;
    bool expected;
  } cases[] = {
      {kDefaults, "clip.mp4", true},
      {kDefaults, "CLIP.MP4", true},
      {kDefaults, "Clip.Mp4", true},
      {kDefaults, "list.xspf", true},
      {kDefaults, ".mp4", true},  // a whole name that is an extension
      {kDefaults, "notes.txt", false},
      {kDefaults, "clip.mp4.part", false},
      {kDefaults, "mp4", false},
      {kDefaults, "clip.mp", false},
      {kDefaults, "", false},
      {{".MP4"}, "clip.MP4", false},  // extensions are not lower-cased
      {{".MP4"}, "CLIP.MP4", false},
      {{".MP4"}, "clip.mp4", false},
      {{"4"}, "clip.mp4", true},  // only the ending counts
      {{}, "clip.mp4", false},
      {{".mp4"}, "CLIP\xC3\x84.MP4", true},  // bytes beyond ASCII pass unchanged
  };
  for (const auto& c : cases) {
    const SourceFileFilter filter(c.extensions);
    EXPECT_EQ(filter.should_watch_file(c.name), c.expected)
        << "\"" << c.name << "\" with " << ::testing::PrintToString(c.extensions);
    // The call operator must agree with should_watch_file() on every row.
    EXPECT_EQ(filter(c.name), c.expected) << c.name;
  }
}

TEST(SourceFileFilterTest, EachFilterKeepsItsOwnEndings) {
  const SourceFileFilter media({".mp4"});
  const SourceFileFilter lists({".xspf"});
  // A copy must carry the endings of its source and lower-case names in the same way.
  const SourceFileFilter copy = media;
  EXPECT_TRUE(media("a.mp4"));
  EXPECT_FALSE(media("a.xspf"));
  EXPECT_TRUE(lists("a.xspf"));
  EXPECT_FALSE(lists("a.mp4"));
  EXPECT_TRUE(copy("A.MP4"));
}

}  // namespace
}  // namespace corvane
