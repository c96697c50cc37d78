#ifndef CORVANE_STATION_PLAYER_LOOP_H_
#define CORVANE_STATION_PLAYER_LOOP_H_

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "events/run_events.h"
#include "loop/asio.h"
#include "loop/queue.h"
#include "loop/timers.h"
#include "playlist/playlist.h"
#include "station/player_hook.h"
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
};

// Keeps VLC playing: takes the playlist chosen by the last rebuild from
// `rebuild_events_queue`, gives its items to `player` one after another,
// each for its play time, plays waiting advert items from
// `periodic_items_queue` before the next regular item, and switches at once
// to a rebuilt playlist. Its pauses and play times are waits on `timers`,
// which must outlive it. Runs until a request to the player fails; that
// failure leaves it unchanged.
//
// Reports to `events`, which must outlive it: each item as it starts (its
// path, play time and playlist, "ADS" for an advert; the next rebuild is
// left for the caller to fill in), the wait for a rebuild with nothing to
// play, and an item's file that is gone as its turn comes.
//
// An item whose file is gone as its turn comes stops playback until the
// next rebuild. `rebuild_now`, when given, rebuilds the playlists at once
// instead (it must queue the chosen playlist, as every rebuild does); it
// is called once per missing file, which is skipped when it is missing
// again, until every item of a round was skipped.
//
// Each pass is reported as it begins (before its item is handed to the
// player) and as it ends: its play time ran out, or a rebuilt playlist took
// over. `hook`, when given, is awaited before each new item is handed to
// the player and told when the loop waits with nothing to play; it must
// outlive the loop.
asio::awaitable<void> player_coro(MediaPlayer& player, Queue<Playlist*>& rebuild_events_queue,
                                  Queue<PlaylistItem>& periodic_items_queue,
                                  PlayerSettings settings, RunEvents& events,
                                  Timers& timers = steady_timers(),
                                  std::function<void()> rebuild_now = {},
                                  PlayerHook* hook = nullptr);

}  // namespace corvane

#endif  // CORVANE_STATION_PLAYER_LOOP_H_
