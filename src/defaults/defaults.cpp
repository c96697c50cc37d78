/*
 * Builds the default settings from a packaging flag and a platform, both passed in, so the table
 * for another system can be made on this one. The VLC part is made first and placed in the table
 * as a nested mapping.
 */
#include "defaults/defaults.h"

#include "defaults/date_pattern.h"

namespace corvane {

namespace {

Value vlc_defaults(Platform platform) {
  Value vlc = Value::mapping({
      {"host", "127.0.0.1"},
      {"port", 8080},
      {"password", "playcrane"},
      {"extraintf", "http,luaintf"},
      {"options", Value::list({})},
  });
  // On OTHER the mapping has no path key at all, not an empty one.
  switch (platform) {
    case Platform::WINDOWS:
      vlc.set("path", R"(C:\Program Files\VideoLAN\VLC\vlc.exe)");
      break;
    case Platform::MAC_OS:
      vlc.set("path", "/Applications/VLC.app/Contents/MacOS/VLC");
      break;
    case Platform::OTHER:
      // No usual place: the settings file must name the executable.
      break;
  }
  return vlc;
}

}  // namespace

Value::Mapping defaults_table(bool packaged, Platform platform) {
  return {
      {"DEBUG", packaged ? 0 : 1},
      {"VLC", vlc_defaults(platform)},
      {"SOURCES", Value::list({})},
      {"FILENAME_WITH_A_DATE_PATTERN", DEFAULT_FILENAME_WITH_A_DATE_PATTERN},
      {"MEDIA_EXTENSIONS", Value::list({".mp4", ".avi", ".mov", ".mkv", ".webm", ".png", ".jpg"})},
      {"PLAYLIST_EXTENSIONS", Value::list({".xspf"})},
      {"SOURCE_MIXING_FUNCTION", "zip_equally"},
      {"IGNORE_PLAYING_TIME_IF_PLAYLIST_IS_EMPTY", false},
      {"IMAGE_PLAY_DURATION", 60},
  };
}

const Value::Mapping& defaults() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and later calls build nothing.
  static const Value::Mapping table = defaults_table(CORVANE_PACKAGED != 0, current_platform());
  return table;
}

}  // namespace corvane
