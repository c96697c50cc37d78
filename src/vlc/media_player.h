#ifndef CORVANE_VLC_MEDIA_PLAYER_H_
#define CORVANE_VLC_MEDIA_PLAYER_H_

#include <cstdint>
#include <optional>
#include <string>

#include "loop/asio.h"
#include "vlc/reply.h"

namespace corvane {

// What the player loop reads of the player's status.
struct PlayerStatus {
  // Length of the current input in seconds; 0 when the player tells none.
  double length = 0;
  // The playlist entry that is current; none when nothing is.
  std::optional<int64_t> current_id;
};

// The media player as the player loop sees it. Every call is awaited on the
// event loop, which keeps running other tasks while the player answers;
// failures are thrown and never retried. Destroying a call's coroutine
// (when the run stops) abandons the request.
class MediaPlayer {
 public:
  virtual ~MediaPlayer() = default;

  // Empties the player's playlist.
  virtual asio::awaitable<VLCReply> empty() = 0;

  // Appends the file at `path` (a plain path, UTF-8) to the player's
  // playlist and plays it at once.
  virtual asio::awaitable<VLCReply> add(std::string path) = 0;

  // Deletes the entry `id` (a PlayerStatus::current_id) from the player's
  // playlist.
  virtual asio::awaitable<VLCReply> remove(int64_t id) = 0;

  // The parts of the player's status that the loop uses.
  virtual asio::awaitable<PlayerStatus> play_status() = 0;
};

}  // namespace corvane

#endif  // CORVANE_VLC_MEDIA_PLAYER_H_
