/*
 * Reads the playlist out of a JSON reply as a flat list of entries and condenses that list into a
 * PlayerStatus. Reading is all or nothing: one unreadable entry makes the whole result
 * empty-handed (nullopt). A playlist without entries is still a valid, empty list, so the two
 * cases stay distinct.
 */
#include "vlc/playlist_reply.h"

#include <charconv>
#include <string>

namespace corvane {

namespace {

using Entries = std::vector<PlaylistReplyEntry>;

// Takes an id as an integer or as decimal text. The text must be used up entirely: "12" gives 12,
// while "12a", " 12" and a number too large for int64_t give none.
std::optional<int64_t> id_of(const nlohmann::json& id) {
  if (id.is_number_integer()) return id.get<int64_t>();
  if (!id.is_string()) return std::nullopt;
  const std::string& text = id.get_ref<const std::string&>();
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Adds the entries below `node` to `out`; false when one is unreadable.
bool collect(const nlohmann::json& node, Entries& out) {
  // On false, `out` may already hold earlier entries; the caller discards them.
  const auto children = node.find("children");
  if (children == node.end()) return true;
  if (!children->is_array()) return false;
  for (const nlohmann::json& child : *children) {
    if (!child.is_object()) return false;
    // A node of its own (a playlist file that VLC opened) holds entries.
    if (child.contains("children")) {
      if (!collect(child, out)) return false;
      continue;
    }
    const auto id = child.find("id");
    if (id == child.end()) return false;
    PlaylistReplyEntry entry;
    const auto value = id_of(*id);
    if (!value) return false;
    entry.id = *value;
    if (const auto duration = child.find("duration"); duration != child.end()) {
      if (!duration->is_number()) return false;
      entry.duration = duration->get<double>();
    }
    if (const auto name = child.find("name"); name != child.end() && name->is_string()) {
      entry.name = name->get<std::string>();
    }
    const auto current = child.find("current");
    entry.current = current != child.end() && *current == "current";
    out.push_back(entry);
  }
  return true;
}

}  // namespace

std::optional<Entries> playlist_entries_of(const nlohmann::json& reply) {
  if (!reply.is_object()) return std::nullopt;
  const auto children = reply.find("children");
  // The emptiness check must precede front(), which is undefined on an empty array.
  if (children == reply.end() || !children->is_array() || children->empty()) return std::nullopt;
  const nlohmann::json& playlist = children->front();
  if (!playlist.is_object()) return std::nullopt;
  Entries entries;
  if (!collect(playlist, entries)) return std::nullopt;
  return entries;
}

PlayerStatus player_status_of(const Entries& entries) {
  PlayerStatus status;
  for (const PlaylistReplyEntry& e : entries) {
    status.listed.push_back(e.id);
    if (!e.current) continue;
    status.current_id = e.id;
    // A duration of -1 leaves length at 0 with opened false; 12.5 gives length 12.5 with opened
    // true. Should several entries be current, the last one sets current_id.
    status.opened = e.duration != -1;
    if (e.duration > 0) status.length = e.duration;
  }
  return status;
}

}  // namespace corvane
