#ifndef CORVANE_STATION_CHOICE_H_
#define CORVANE_STATION_CHOICE_H_

#include "playlist/playlist.h"

namespace corvane {

// What a rebuild decided to play.
struct Choice {
  Playlist* playing = nullptr;  // "PRIMARY" or "SPECIAL", never "ADS"
  // Whether the items of "ADS" get advert jobs: only while "SPECIAL" is
  // empty and "PRIMARY" has items.
  bool adverts = false;
};

// The deciding part of a rebuild, without its queues and job scheduler:
// builds "PRIMARY" and "SPECIAL", and then "ADS" only while "SPECIAL" is
// empty, and chooses. "SPECIAL" replaces everything else while it has items
// (logged as "Playing SPECIAL playlist instead of everything else."); else
// "PRIMARY" plays, with its adverts when it has items. Advert items without
// other content are logged as "Ads will run only when there is other
// content." and get no jobs. A failed build goes to the caller.
Choice build_and_choose(Playlist& primary, Playlist& special, Playlist& adverts);

}  // namespace corvane

#endif  // CORVANE_STATION_CHOICE_H_
