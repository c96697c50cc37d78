#ifndef CORVANE_PLAYLIST_SOURCE_H_
#define CORVANE_PLAYLIST_SOURCE_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "playlist/source_settings.h"

namespace corvane {

// One source of a playlist: a folder of media files and its rules, as the
// settings give them. Owned by its playlist and shared with the items built
// from it; only `active` changes, and only during a build.
struct Source : SourceSettings {
  Source() = default;
  explicit Source(SourceSettings settings) : SourceSettings(std::move(settings)) {}

  // At the latest build: inside its playing-time window, on a day its day
  // rules allow (the day the window opened).
  bool active = true;
  // At the latest build: its day rules allow the local date, windows aside.
  bool plays_today = true;
};

// One entry of a built playlist: the path of a file and the source it came
// from. `source` points to the playlist's own Source record (shared, not
// copied) and also owns the characters that `path` views, which the items of
// one folder listing share. So an item is cheap to copy and stays valid, also
// after later builds, for as long as it or a copy of it is kept; a view taken
// from `path` is valid only as long as such an item.
struct PlaylistItem {
  std::string_view path;
  std::shared_ptr<Source> source;

  // An item that owns its own copy of `path`.
  static PlaylistItem make(std::string path, std::shared_ptr<Source> source);

  friend bool operator==(const PlaylistItem& a, const PlaylistItem& b) {
    return a.path == b.path && a.source == b.source;
  }
};

// A pointer to `source` that also keeps `text` alive, for items whose paths
// view characters that `text` owns. It compares equal to `source`.
std::shared_ptr<Source> source_keeping(std::shared_ptr<Source> source,
                                       std::shared_ptr<const void> text);

}  // namespace corvane

#endif  // CORVANE_PLAYLIST_SOURCE_H_
