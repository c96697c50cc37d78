#include "watchers/source_file_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// The media extensions of the defaults, then the playlist extension.
const std::vector<std::string> DEFAULTS = {".mp4",  ".avi", ".mov", ".mkv",
                                            ".webm", ".png", ".jpg", ".xspf"};

TEST(SourceFileFilterTest, NameInLowerCaseEndsWithAnExtensionAsWritten) {
  struct Case {
    std::vector<std::string> extensions;
    const char* name;
    bool expected;
  } cases[] = {
      {DEFAULTS, "clip.mp4", true},
      {DEFAULTS, "CLIP.MP4", true},
      {DEFAULTS, "Clip.Mp4", true},
      {DEFAULTS, "list.xspf", true},
      {DEFAULTS, ".mp4", true},  // a whole name that is an extension
      {DEFAULTS, "notes.txt", false},
      {DEFAULTS, "clip.mp4.part", false},
      {DEFAULTS, "mp4", false},
      {DEFAULTS, "clip.mp", false},
      {DEFAULTS, "", false},
      {{".MP4"}, "clip.MP4", false},  // extensions are not lower-cased
      {{".MP4"}, "CLIP.MP4", false},
      {{".MP4"}, "clip.mp4", false},
      {{"4"}, "clip.mp4", true},  // only the ending counts
      {{}, "clip.mp4", false},
      {{".mp4"}, "CLIP\xC3\x84.MP4", true},  // bytes beyond ASCII pass unchanged
      {DEFAULTS, "._clip.mp4", false},         // macOS's notes of a file's details
      {DEFAULTS, "._.mp4", false},
      {DEFAULTS, "._CLIP.MP4", false},
      {DEFAULTS, "_.clip.mp4", true},
      {DEFAULTS, "a._clip.mp4", true},
      {DEFAULTS, "._", false},
  };
  for (const auto& c : cases) {
    const SourceFileFilter filter(c.extensions);
    EXPECT_EQ(filter.should_watch_file(c.name), c.expected)
        << "\"" << c.name << "\" with " << ::testing::PrintToString(c.extensions);
    EXPECT_EQ(filter(c.name), c.expected) << c.name;
  }
}

TEST(SourceFileFilterTest, EachFilterKeepsItsOwnEndings) {
  const SourceFileFilter media({".mp4"});
  const SourceFileFilter lists({".xspf"});
  // The endings are held by value, so the copy has a list of its own.
  const SourceFileFilter copy = media;
  EXPECT_TRUE(media("a.mp4"));
  EXPECT_FALSE(media("a.xspf"));
  EXPECT_TRUE(lists("a.xspf"));
  EXPECT_FALSE(lists("a.mp4"));
  EXPECT_TRUE(copy("A.MP4"));
}

}  // namespace
}  // namespace corvane
