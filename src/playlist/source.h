#ifndef CORVANE_PLAYLIST_SOURCE_H_
#define CORVANE_PLAYLIST_SOURCE_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "yaml/value.h"

namespace corvane {

// The prepared form of one source entry of the settings: a folder of media
// files and its rules. Owned by its playlist and shared with the items built
// from it; after preparation only `active` changes, and only during a build.
struct Source {
  bool active = true;  // inside its playing-time window at the latest build
  std::string path;    // the folder, as the settings give it
  bool shuffle = false;
  int64_t item_play_duration = 0;  // seconds each item plays; 0: the media's own length
  int64_t play_every_minutes = 0;  // advert period; 0: no advert source
  // The daily playing-time window, as times since midnight; both or neither.
  std::optional<std::chrono::minutes> start_time;
  std::optional<std::chrono::minutes> end_time;
};

// Prepares the source entry `entry` (a mapping, see Source). `path` must be
// given (as a text); `shuffle` counts when set; `item_play_duration` and
// `play_every_minutes` are made whole numbers (0 when absent); a set
// `playing_time` must be a window text such as "08:00-12:00" whose clock
// times run from 00:00 to 23:59.
//
// Fails with KeyError when `path` is missing and with ValueError, naming the
// key, the value and the source, for any other bad value; except that a
// `playing_time` that is no window text at all fails with a ValueError whose
// message is empty, its cause naming the value.
std::shared_ptr<Source> make_source(const Value& entry);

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
