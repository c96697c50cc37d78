/*
 * Checks file_name_of against a table of paths, each with its own platform, so the Windows and the
 * other rules are both tested on whichever system runs this.
 */
#include "files/file_name.h"

#include <gtest/gtest.h>

#include <string_view>

namespace corvane {
namespace {

TEST(FileNameTest, LastComponentByThePlatformsSeparators) {
  struct Case {
    std::string_view path;
    Platform platform;
    std::string_view name;
  };
  // A path that ends in a separator gives an empty name, since the search from the end stops at
  // once; one without any separator is returned whole.
  const Case cases[] = {
      {"/srv/media/01-02-2027 news.mp4", Platform::OTHER, "01-02-2027 news.mp4"},
      {"a.mp4", Platform::OTHER, "a.mp4"},
      {"/srv/media/", Platform::OTHER, ""},
      // A backslash is part of a name outside Windows.
      {"/srv/odd\\name.mp4", Platform::OTHER, "odd\\name.mp4"},
      {"C:\\Media\\01-02-2027 news.mp4", Platform::WINDOWS, "01-02-2027 news.mp4"},
      {"C:/Media/a.mp4", Platform::WINDOWS, "a.mp4"},
      {"C:/Media\\sub/b.mp4", Platform::WINDOWS, "b.mp4"},
      {"\\\\server\\share\\c.mp4", Platform::WINDOWS, "c.mp4"},
      {"d.mp4", Platform::WINDOWS, "d.mp4"},
      {"", Platform::OTHER, ""},
      {"/e.mp4", Platform::OTHER, "e.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_name_of(c.path, c.platform), c.name);
  }
}

}  // namespace
}  // namespace corvane
