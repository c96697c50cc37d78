/*
 * Feeds literal JSON through playlist_entries_of and, where entries come back, through
 * player_status_of. One test follows a full reply to its status; the other goes through malformed
 * shapes, then an empty playlist, to keep "unreadable" and "nothing listed" apart.
 */
#include "vlc/playlist_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

// The expected ids are 3, 6 and 7, in document order: node 5 contributes only its child 6, and 40
// lies under the second root child, which is not read.
TEST(PlaylistReplyTest, EntriesAreReadFromThePlaylistNodeOnly) {
  // VLC 3's shape: ids as text, the media library second; a playlist file
  // that VLC opened may sit as a node of its own.
  const auto reply = nlohmann::json::parse(R"({"type":"node","id":"0","children":[
      {"type":"node","name":"Playlist","id":"1","children":[
        {"type":"leaf","id":"3","name":"a.mp4","duration":3},
        {"type":"node","id":"5","name":"list.xspf","children":[
          {"type":"leaf","id":"6","name":"b.mp4","duration":2.5,"current":"current"}]},
        {"type":"leaf","id":7,"name":"c.png"}]},
      {"type":"node","name":"Media Library","id":"2","children":[
        {"type":"leaf","id":"40","duration":9}]}]})");
  const auto entries = playlist_entries_of(reply);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].id, 3);
  EXPECT_EQ((*entries)[0].name, "a.mp4");
  EXPECT_EQ((*entries)[0].duration, 3);
  EXPECT_FALSE((*entries)[0].current);
  EXPECT_EQ((*entries)[1].id, 6);
  EXPECT_EQ((*entries)[1].duration, 2.5);
  EXPECT_TRUE((*entries)[1].current);
  // This id is a JSON number where the others are text; both forms have to give the same kind of
  // value.
  EXPECT_EQ((*entries)[2].id, 7);
  // The entry has no "duration" key, so the default stays.
  EXPECT_EQ((*entries)[2].duration, -1);

  const PlayerStatus status = player_status_of(*entries);
  EXPECT_EQ(status.current_id, 6);
  EXPECT_EQ(status.length, 2.5);
}

// Each case is broken one step deeper than the root or at one field, so that every check on the
// way down is reached: the root, its children, the playlist node, an entry, its id and its
// duration.
TEST(PlaylistReplyTest, RepliesOfAnotherShapeGiveNoEntries) {
  const char* cases[] = {
      R"([])",
      R"({})",
      R"({"children":[]})",
      R"({"children":{}})",
      R"({"children":[3]})",
      R"({"children":[{"children":3}]})",
      R"({"children":[{"children":[3]}]})",
      R"({"children":[{"children":[{"name":"no id"}]}]})",
      R"({"children":[{"children":[{"id":"3a"}]}]})",
      R"({"children":[{"children":[{"id":""}]}]})",
      R"({"children":[{"children":[{"id":true}]}]})",
      R"({"children":[{"children":[{"id":"3","duration":"3"}]}]})",
  };
  for (const char* c : cases) {
    // Names the JSON text in a failure message, as the expectation alone would not tell which case
    // failed.
    SCOPED_TRACE(c);
    EXPECT_FALSE(playlist_entries_of(nlohmann::json::parse(c)).has_value());
  }
  // An empty playlist is a playlist.
  const auto empty =
      playlist_entries_of(nlohmann::json::parse(R"({"children":[{"children":[]}]})"));
  // The result holds a value that is an empty list, unlike the cases above, which hold no value.
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(player_status_of(*empty).current_id, std::nullopt);
}

}  // namespace
}  // namespace corvane
