#ifndef CORVANE_STATION_PLAYER_LOOP_H_
#define CORVANE_STATION_PLAYER_LOOP_H_

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "loop/asio.h"
#include "loop/queue.h"
#include "playlist/playlist.h"
#include "vlc/media_player.h"

namespace corvane {

// What the player loop takes from the settings.
struct PlayerSettings {
  // File-name endings of playlist files; VLC's playlist is emptied before
  // such a file is given to it.
  std::vector<std::string> playlist_extensions;
  // Play time of an item that sets none and whose length VLC does not
  // report; fractions of a second count.
  std::chrono::duration<double> image_play_duration{60};
  // Told of each item as it starts: its path, play time in seconds and the
  // name of its playlist ("ADS" for an advert).
  std::function<void(const std::string&, double, const std::string&)> on_item;
  // Told when the loop waits for a rebuild with nothing to play.
  std::function<void()> on_idle;
  // Told when an item's file is gone as its turn comes.
  std::function<void()> on_missing;
};

// Keeps VLC playing: takes the playlist chosen by the last rebuild from
// `rebuild_events_queue`, gives its items to `player` one after another,
// each for its play time, plays waiting advert items from
// `periodic_items_queue` before the next regular item, and switches at once
// to a rebuilt playlist. Runs until a request to the player fails; that
// failure leaves it unchanged.
//
// An item whose file is gone as its turn comes stops playback until the
// next rebuild. `rebuild_now`, when given, rebuilds the playlists at once
// instead (it must queue the chosen playlist, as every rebuild does); it
// is called once per missing file, which is skipped when it is missing
// again, until every item of a round was skipped.
asio::awaitable<void> player_coro(MediaPlayer& player, Queue<Playlist*>& rebuild_events_queue,
                                  Queue<PlaylistItem>& periodic_items_queue,
                                  PlayerSettings settings, std::function<void()> rebuild_now = {});

}  // namespace corvane

#endif  // CORVANE_STATION_PLAYER_LOOP_H_
