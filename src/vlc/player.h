#ifndef CORVANE_VLC_PLAYER_H_
#define CORVANE_VLC_PLAYER_H_

#include <nlohmann/json.hpp>
#include <string>

#include "vlc/reply.h"

namespace corvane {

// The media player as the player loop sees it. Calls are synchronous and
// hold the calling thread until the player has answered; failures are
// thrown and never retried.
class MediaPlayer {
 public:
  virtual ~MediaPlayer() = default;

  // Empties the player's playlist.
  virtual VLCReply empty() = 0;

  // Appends the file at `path` (a plain path, UTF-8) to the player's
  // playlist and plays it at once.
  virtual VLCReply add(const std::string& path) = 0;

  // The player's status, a JSON object; its field "length" is the length
  // of the current input in whole seconds.
  virtual nlohmann::json status() = 0;
};

}  // namespace corvane

#endif  // CORVANE_VLC_PLAYER_H_
