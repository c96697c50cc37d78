#ifndef CORVANE_TESTING_FAKE_VLC_WEB_H_
#define CORVANE_TESTING_FAKE_VLC_WEB_H_

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/fake_web_server.h"

namespace corvane::testing {

// VLC 3's web interface as corvane meets it, answering from a playlist
// kept in memory; the one fake VLC of the unit tests, the fake VLC program
// and the player benchmark. Safe to call from the server's threads.
//
//   "/"                       status 401 and a page naming VideoLAN (the
//                             probe's request carries no credentials)
//   requests/playlist.json    runs the command of the query, if any, then
//                             lists the playlist: root, children[0]
//                             "Playlist" with one leaf per entry (`id` as
//                             text, `name`, `uri`, `duration`, "current"
//                             on the one that plays), children[1] the
//                             media library, empty
//   requests/status.xml       runs the command, answers a short XML page
//   requests/status.json      state, length, time, currentplid, repeat
//
// Commands: in_play&input=P appends an entry with the next id (3 first, as
// in a fresh VLC) that starts playing right after the reply, which still
// lists it with duration -1 and not current, as VLC does; from then on
// its duration is `length`. in_enqueue&input=P appends an entry that
// does not play (entries never end here). pl_delete&id=N deletes entry
// N, pl_empty every entry, pl_repeat turns the status's repeat (on at
// first) off or on, pl_loop its loop (off at first). Every other command is accepted and changes
// nothing. With a password, every request but "/" needs VLC's credentials (an empty user name) or
// is refused like "/".
class FakeVlcWeb {
 public:
  explicit FakeVlcWeb(int length = 60, std::optional<std::string> password = std::nullopt);

  FakeReply answer(const RecordedRequest& request);

  // The duration of entries that start from now on, in seconds; 0 as for
  // a still image.
  void set_length(int length);
  // The ids of the playlist's entries, in order.
  std::vector<int64_t> entries() const;
  // The entry that plays; none when nothing does.
  std::optional<int64_t> current() const;

 private:
  struct Entry {
    int64_t id;
    std::string path;
    int duration;  // -1 until the entry has started
  };

  void _run(const std::string& command, const std::string& input, const std::string& id);
  std::string _playlist_json() const;
  std::string _status_json() const;

  std::optional<std::string> _authorization;
  mutable std::mutex _mutex;
  int _length;
  std::vector<Entry> _entries;
  std::optional<int64_t> _current;
  std::optional<int64_t> _starting;  // given by in_play, current after its reply
  int64_t _next_id = 3;
  bool _repeat = true;
  bool _loop = false;
};

// The value of the query parameter `name` of a request's target, decoded;
// "" when absent.
std::string query_value(const std::string& target, const std::string& name);

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_FAKE_VLC_WEB_H_
