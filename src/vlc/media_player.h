#ifndef CORVANE_VLC_MEDIA_PLAYER_H_
#define CORVANE_VLC_MEDIA_PLAYER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loop/asio.h"
#include "vlc/reply.h"

namespace corvane {

// What the player loop reads of the player's playlist.
struct PlayerStatus {
  // Length in seconds of the entry that plays; 0 while the player tells
  // none (not known yet, a still image, nothing current).
  double length = 0;
  // The playlist entry that is current; none when nothing is.
  std::optional<int64_t> current_id;
  // Whether the player has opened the current entry: false while its
  // length is still unknown to it (-1), which stays so for a file that it
  // could not open.
  bool opened = true;
  // Every entry of the player's playlist, in order.
  std::vector<int64_t> listed;
};

// How the player goes on at the end of an entry: the same entry again
// (repeat), else the next one, after the last the first again (loop).
struct PlayModes {
  bool repeat = false;
  bool loop = false;
};

// What the player answered to an add.
// Nothing is known of an add whose answer had no body.
struct AddedEntry {
  // The entry made for the file.
  std::optional<int64_t> id;
  // Every entry of the player's playlist at that moment, `id` included.
  std::vector<int64_t> listed;
  // The entry that was current at that moment; none when nothing was.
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
  // playlist and plays it at once. Fails when the answer lists entries but
  // not the new one; an answer without a body names none.
  virtual asio::awaitable<AddedEntry> add(std::string path) = 0;

  // Appends the file at `path` (a plain path or a player address such as
  // "vlc://nop", UTF-8) to the player's playlist without playing it; each
  // of `options` (such as ":image-duration=8") applies to that entry only.
  // Fails when the answer does not name the new entry.
  virtual asio::awaitable<AddedEntry> append(std::string path,
                                             std::vector<std::string> options) = 0;

  // Whether the player repeats the current entry and whether it loops
  // over its whole playlist, read from its status. Read them only while no
  // input starts: the player renders the current input's information into
  // its status.
  virtual asio::awaitable<PlayModes> modes() = 0;

  // Turns the repetition of the current entry on when it is off, and off
  // when it is on.
  virtual asio::awaitable<VLCReply> toggle_repeat() = 0;

  // Turns the loop over the whole playlist on when it is off, and off when
  // it is on.
  virtual asio::awaitable<VLCReply> toggle_loop() = 0;

  // Deletes the entry `id` (one that an add's answer listed) from the
  // player's playlist.
  virtual asio::awaitable<VLCReply> remove(int64_t id) = 0;

  // The length and the entry of what plays, read from the player's
  // playlist.
  virtual asio::awaitable<PlayerStatus> play_status() = 0;
};

}  // namespace corvane

#endif  // CORVANE_VLC_MEDIA_PLAYER_H_
