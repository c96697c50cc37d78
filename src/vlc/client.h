#ifndef CORVANE_VLC_CLIENT_H_
#define CORVANE_VLC_CLIENT_H_

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/vlc_settings.h"
#include "events/run_events.h"
#include "loop/asio.h"
#include "vlc/http_get.h"
#include "vlc/media_player.h"
#include "vlc/playlist_reply.h"
#include "vlc/reply.h"

namespace corvane {

// Client of VLC's HTTP web interface. Commands go to
// "requests/playlist.json" in the query string, and the player loop reads
// lengths from that page too: VLC answers it with its playlist (each
// entry's id, duration and which one is current) without rendering the
// current input's information, which VLC 3 reads unlocked while an input
// starts and can crash on. The full status comes from
// "requests/status.json" and is read only by repeat(value).
//
// Every operation is awaited on the event loop: other tasks run while VLC
// answers. Each request opens a fresh connection that is closed afterwards,
// and carries the credentials of `session`; it is bounded by the session's
// limits and abandoned when its coroutine is destroyed. Nothing is caught
// or retried: a transport failure, a reply status from 400 to 599, a
// status or playlist that is not JSON of the expected shape, or an in_play
// reply that lists no new entry throws VLCRequestError naming the
// request's address. Every other status is accepted.
class VLCHTTPClient : public MediaPlayer {
 public:
  // What every request is sent with.
  struct Session {
    std::string user;  // always empty: VLC's web interface knows no user names
    std::string password;
    RequestLimits limits;
  };

  // `vlc` is the VLC settings group; its `host`, `port` and `password` are
  // used. Sends nothing, so it succeeds whether VLC runs or not. Every
  // request, once it has ended, is reported to `events` (vlc_request: how
  // long it took, and whether it had an answer with a status below 400),
  // which must outlive the client; without `events`, to nobody.
  explicit VLCHTTPClient(const VlcSettings& vlc, RequestLimits limits = {});
  VLCHTTPClient(const VlcSettings& vlc, RunEvents& events, RequestLimits limits = {});

  const Session& session() const { return _session; }
  // "http://host:port".
  const std::string& base_url() const { return _base_url; }

  // VLC's status, decoded from JSON.
  asio::awaitable<nlohmann::json> status();
  // The entries of VLC's playlist (requests/playlist.json, no command).
  asio::awaitable<std::vector<PlaylistReplyEntry>> playlist();
  // player_status_of(playlist()): the current entry's duration and id.
  asio::awaitable<PlayerStatus> play_status() override;
  // "in_play": appends the file at `uri` (a plain path) and plays it. The
  // new entry is the one with the highest id in the reply (VLC numbers
  // entries upwards); a reply without an entry above every id that earlier
  // in_play replies named lacks it.
  asio::awaitable<AddedEntry> add(std::string uri) override;
  // "in_enqueue": appends the file at `uri` (a plain path).
  asio::awaitable<VLCReply> enqueue(std::string uri);
  // "in_enqueue" with one "option" parameter per entry of `options`, each
  // percent-encoded as the path is. The new entry is taken from the reply
  // as add() takes it.
  asio::awaitable<AddedEntry> append(std::string uri, std::vector<std::string> options) override;
  // The fields "repeat" and "loop" of status(); KeyError when it lacks
  // one.
  asio::awaitable<PlayModes> modes() override;
  // "pl_play"; with the item id `uid` unless it is absent or zero.
  asio::awaitable<VLCReply> play(std::optional<int64_t> uid = std::nullopt);
  asio::awaitable<VLCReply> pause();           // "pl_pause"
  asio::awaitable<VLCReply> stop();            // "pl_stop"
  asio::awaitable<VLCReply> next();            // "pl_next"
  asio::awaitable<VLCReply> previous();        // "pl_previous"
  asio::awaitable<VLCReply> empty() override;  // "pl_empty"
  // "pl_delete": deletes the playlist entry `id`.
  asio::awaitable<VLCReply> remove(int64_t id) override;
  asio::awaitable<VLCReply> toggle_repeat() override;  // "pl_repeat"
  asio::awaitable<VLCReply> toggle_loop() override;    // "pl_loop"
  // Without `value`, sends "pl_repeat" at once. With `value`, reads the
  // status first and sends "pl_repeat" only when its field "repeat"
  // differs, returning no reply when it does not. KeyError when the status
  // has no field "repeat".
  asio::awaitable<std::optional<VLCReply>> repeat(std::optional<bool> value = std::nullopt);

 private:
  using Params = std::vector<std::pair<std::string, std::string>>;

  // One authenticated GET for `base_url` + "/" + `path`, with `params` as
  // the query string exactly as given.
  asio::awaitable<VLCReply> _request(std::string path, std::optional<std::string> params = {});
  // Sends "command=<command>&" followed by the parameters joined by "&".
  asio::awaitable<VLCReply> _command(std::string command, Params params = {});
  // The entries of a reply of requests/playlist.json from `address`.
  static std::vector<PlaylistReplyEntry> _entries(const VLCReply& reply,
                                                  const std::string& address);
  // The `input` value for the file path `uri`: percent_encode(uri).
  static std::string _format_uri(const std::string& uri);
  // The entry that `reply` to the command at `address` added: the one with
  // the highest id, which must be above every id earlier replies named.
  AddedEntry _added(const VLCReply& reply, const std::string& address);
  // The field `name` of `status`; KeyError when it has none.
  nlohmann::json _field(const nlohmann::json& status, const char* name) const;

  Session _session;
  std::string _base_url;
  RunEvents& _events;
  // The highest entry id that an in_play or in_enqueue reply named.
  std::optional<int64_t> _newest_id;
};

}  // namespace corvane

#endif  // CORVANE_VLC_CLIENT_H_
