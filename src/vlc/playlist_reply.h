#ifndef CORVANE_VLC_PLAYLIST_REPLY_H_
#define CORVANE_VLC_PLAYLIST_REPLY_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "vlc/media_player.h"

namespace corvane {

// One entry of VLC's playlist as requests/playlist.json lists it.
struct PlaylistReplyEntry {
  int64_t id = 0;
  std::string name;      // what VLC shows: the file name until it reads a title
  double duration = -1;  // seconds; -1 until VLC knows it
  bool current = false;
};

// The entries of VLC's playlist, read from a playlist.json reply: the
// root's first child (the playlist; the second is the media library),
// every entry at any depth below it that has an id. Ids come as text of
// digits (VLC 3) or as whole numbers. No value when the reply does not
// have that shape or an entry's id or duration is unreadable.
std::optional<std::vector<PlaylistReplyEntry>> playlist_entries_of(const nlohmann::json& reply);

// The length and id of the current entry (its duration when above 0;
// opened unless its duration is -1), and the ids of every entry.
PlayerStatus player_status_of(const std::vector<PlaylistReplyEntry>& entries);

}  // namespace corvane

#endif  // CORVANE_VLC_PLAYLIST_REPLY_H_
