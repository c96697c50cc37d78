#ifndef CORVANE_PROGRAM_PREVIEW_H_
#define CORVANE_PROGRAM_PREVIEW_H_

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "clock/clock.h"
#include "config/config.h"

namespace corvane {

// One item of the playlist that plays, in play order.
struct PreviewItem {
  std::string path;
  // The source's item play time; none for the media's own length, which
  // only VLC can tell (a video's length, or image_play_duration).
  std::optional<std::chrono::seconds> play_time;
  // From a shuffled source. Its order changes at every rebuild, so the
  // items of such a source are shown sorted, in the places they take.
  bool shuffled = false;
};

// An advert folder that gets advert jobs, with its period.
struct PreviewAdvert {
  std::string path;
  std::chrono::minutes every{0};
};

// What a rebuild at one moment would play.
struct Preview {
  LocalTime at;
  std::string playlist;  // "PRIMARY" or "SPECIAL"
  std::vector<PreviewItem> items;
  std::vector<PreviewAdvert> adverts;  // in the order of "ADS"; none when no advert job is made
  std::vector<std::chrono::minutes> rebuilds;  // the daily rebuild times, earliest first
};

// Makes the three playlists from `config` and builds them as a rebuild at
// `clock.now()` would (the same routing, build and choice, with their log
// lines), without VLC. Fails as the run would: with the error kept for a
// source entry whose values could not be read, a date pattern that does not
// compile, a folder that cannot be listed or a dated file name that is no
// date.
Preview make_preview(const Config& config, const Clock& clock);

// The preview for people, one line each for the moment, the items, the
// advert folders and the rebuild times, e.g.
//   At 2026-12-24 14:00:00 PRIMARY plays, in a loop:
//     15 s        /srv/notices/opening.png
//     own length  /srv/day/a.mp4 (shuffled)
//   Adverts:
//     every 20 minutes  /srv/adverts
//   Rebuilds at: 00:00, 06:00, 12:00.
// An empty playlist and no adverts read "... PRIMARY plays nothing: it is
// empty." and "Adverts: none.".
std::string preview_text(const Preview& preview);

// The preview as one JSON document (followed by a line end):
//   {"at": "2026-12-24 14:00:00", "playlist": "PRIMARY",
//    "items": [{"path": ..., "play_seconds": 15 or null, "shuffled": false}],
//    "adverts": [{"path": ..., "every_minutes": 20}],
//    "rebuilds": ["00:00", "06:00"]}
// Bytes of a path that are not UTF-8 are replaced by U+FFFD.
std::string preview_json(const Preview& preview);

// The --preview command: `when` is "YYYY-MM-DD HH:MM" in the local time of
// `zone` (parse_preview_time), or none for `zone.now()`. Writes the preview
// to `out` as text or JSON and returns 0. A bad `when` is one line on `err`
// and USAGE_ERROR_STATUS; a failure of make_preview goes to `report` and
// gives SETTINGS_ERROR_STATUS, with nothing on `out`.
int preview_command(std::optional<std::string_view> when, bool json, const Config& config,
                    const Clock& zone, std::ostream& out, std::ostream& err,
                    const std::function<void(std::exception_ptr)>& report);

}  // namespace corvane

#endif  // CORVANE_PROGRAM_PREVIEW_H_
