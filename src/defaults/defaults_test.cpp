/*
 * Checks the defaults table by building it for chosen platforms and comparing names, order and
 * values. A small lookup helper serves the tests, and the last one ties defaults() to the table
 * for the current build.
 */
#include "defaults/defaults.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/value_printer.h"

namespace corvane {
namespace {

// Searches linearly, since the table is walked as name and value pairs in order. The result refers
// into the table, so it is valid only as long as the table is.
const Value& setting(const Value::Mapping& table, const std::string& name) {
  const auto found = std::find_if(table.begin(), table.end(),
                                  [&](const auto& entry) { return entry.first == name; });
  // Static, because a reference to it is returned. An absent setting thus fails its comparison
  // with a readable value instead of dereferencing the end iterator.
  static const Value MISSING = Value("<missing>");
  return found == table.end() ? MISSING : found->second;
}

TEST(DefaultsTest, TheNineSettings) {
  const Value::Mapping table = defaults_table(false, Platform::OTHER);
  std::vector<std::string> names;
  for (const auto& [name, value] : table) names.push_back(name);
  // Comparing whole vectors checks the order and the absence of extra settings along with the
  // names.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "DEBUG", "VLC", "SOURCES", "FILENAME_WITH_A_DATE_PATTERN",
                       "MEDIA_EXTENSIONS", "PLAYLIST_EXTENSIONS", "SOURCE_MIXING_FUNCTION",
                       "IGNORE_PLAYING_TIME_IF_PLAYLIST_IS_EMPTY", "IMAGE_PLAY_DURATION"}));
  EXPECT_EQ(setting(table, "DEBUG"), Value(1));
  EXPECT_EQ(setting(table, "SOURCES"), Value::list({}));
  EXPECT_EQ(setting(table, "FILENAME_WITH_A_DATE_PATTERN"),
            Value("^(\\d\\d)-(\\d\\d)-(\\d\\d\\d\\d).*"));
  EXPECT_EQ(setting(table, "MEDIA_EXTENSIONS"),
            Value::list({".mp4", ".avi", ".mov", ".mkv", ".webm", ".png", ".jpg"}));
  EXPECT_EQ(setting(table, "PLAYLIST_EXTENSIONS"), Value::list({".xspf"}));
  EXPECT_EQ(setting(table, "SOURCE_MIXING_FUNCTION"), Value("zip_equally"));
  EXPECT_EQ(setting(table, "IGNORE_PLAYING_TIME_IF_PLAYLIST_IS_EMPTY"), Value(false));
  EXPECT_EQ(setting(table, "IMAGE_PLAY_DURATION"), Value(60));
  // The temporary table lives until the comparison is done, so the reference from setting() is
  // still valid here.
  EXPECT_EQ(setting(defaults_table(true, Platform::OTHER), "DEBUG"), Value(0));
}

TEST(DefaultsTest, VlcGroupAndItsPathPerSystem) {
  // Copied rather than bound by reference, because the temporary table is gone after this
  // statement and vlc is used down to the end of the test.
  const Value vlc = setting(defaults_table(false, Platform::OTHER), "VLC");
  std::vector<std::string> keys;
  for (const auto& [key, value] : vlc.as_mapping()) keys.push_back(key);
  // This list also shows that no path is set for OTHER.
  EXPECT_EQ(keys, (std::vector<std::string>{"host", "port", "password", "extraintf", "options"}));
  EXPECT_EQ(*vlc.find("host"), Value("127.0.0.1"));
  EXPECT_EQ(*vlc.find("port"), Value(8080));
  EXPECT_EQ(*vlc.find("extraintf"), Value("http,luaintf"));
  EXPECT_EQ(*vlc.find("options"), Value::list({}));
  // Only the form is checked, nine letters from a to z; the loop below then compares the other
  // platforms' values with this one.
  const std::string& password = vlc.find("password")->as_text();
  EXPECT_EQ(password.size(), 9u);
  EXPECT_TRUE(std::all_of(password.begin(), password.end(), [](char c) {
    return c >= 'a' && c <= 'z';
  })) << password;

  const struct {
    Platform platform;
    Value path;
  } cases[] = {
      {Platform::WINDOWS, Value("C:\\Program Files\\VideoLAN\\VLC\\vlc.exe")},
      {Platform::MAC_OS, Value("/Applications/VLC.app/Contents/MacOS/VLC")},
  };
  for (const auto& c : cases) {
    const Value group = setting(defaults_table(false, c.platform), "VLC");
    // ASSERT stops the test on a null pointer, which the next line would dereference.
    ASSERT_NE(group.find("path"), nullptr);
    EXPECT_EQ(*group.find("path"), c.path);
    EXPECT_EQ(*group.find("password"), *vlc.find("password"));
  }
}

TEST(DefaultsTest, ThisBuildsTable) {
  EXPECT_EQ(defaults(), defaults_table(CORVANE_PACKAGED != 0, current_platform()));
}

}  // namespace
}  // namespace corvane
