#ifndef CORVANE_STATION_PLAYLISTS_H_
#define CORVANE_STATION_PLAYLISTS_H_

#include <memory>

#include "clock/clock.h"
#include "config/config.h"
#include "playlist/playlist.h"

namespace corvane {

// The three playlists of a run: "PRIMARY", "SPECIAL" and "ADS".
struct Playlists {
  std::unique_ptr<Playlist> primary;
  std::unique_ptr<Playlist> special;
  std::unique_ptr<Playlist> adverts;
};

// Makes the three playlists from the settings and routes every source entry
// to one by its kind, in the order of the settings. An entry whose values
// could not be read fails here, at its turn, with the error kept for it;
// the warnings about values that were normalised are logged here, once per
// run. `clock` must outlive the playlists.
Playlists make_playlists(const Config& config, const Clock& clock);

}  // namespace corvane

#endif  // CORVANE_STATION_PLAYLISTS_H_
