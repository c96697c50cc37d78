/*
 * Builds the playlists in order of precedence and turns their emptiness into a choice.
 */
#include "station/choice.h"

#include <fmt/format.h>

#include "log/log.h"

namespace corvane {

Choice build_and_choose(Playlist& primary, Playlist& special, Playlist& adverts) {
  primary.build();
  special.build();
  if (!special.is_empty()) {
    // "ADS" keeps its former items unbuilt: nothing plays them meanwhile.
    logger().info(fmt::format("Playing {} playlist instead of everything else.", special.name));
    return Choice{&special, false};
  }
  adverts.build();
  if (primary.is_empty()) {
    if (!adverts.is_empty()) logger().warn("Ads will run only when there is other content.");
    // An empty primary is still returned, so `playing` is never null and the caller learns of the
    // emptiness from the playlist itself.
    return Choice{&primary, false};
  }
  return Choice{&primary, true};
}

}  // namespace corvane
