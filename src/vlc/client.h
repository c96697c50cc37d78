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
#include "vlc/reply.h"

namespace corvane {

// Client of VLC's HTTP web interface. Commands go to
// "requests/status.xml" in the query string; the status comes from
// "requests/status.json".
//
// Every operation is awaited on the event loop: other tasks run while VLC
// answers. Each request opens a fresh connection that is closed afterwards,
// and carries the credentials of `session`; it is bounded by the session's
// limits and abandoned when its coroutine is destroyed. Nothing is caught or retried: a transport
// failure, a reply status from 400 to 599 or a status that is not a JSON
// object throws VLCRequestError naming the request's address. Every other
// status is accepted.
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
  // player_status_of(status()).
  asio::awaitable<PlayerStatus> play_status() override;
  // "in_play": appends the file at `uri` (a plain path) and plays it.
  asio::awaitable<VLCReply> add(std::string uri) override;
  // "in_enqueue": appends the file at `uri` (a plain path).
  asio::awaitable<VLCReply> enqueue(std::string uri);
  // "pl_play"; with the item id `uid` unless it is absent or zero.
  asio::awaitable<VLCReply> play(std::optional<int64_t> uid = std::nullopt);
  asio::awaitable<VLCReply> pause();           // "pl_pause"
  asio::awaitable<VLCReply> stop();            // "pl_stop"
  asio::awaitable<VLCReply> next();            // "pl_next"
  asio::awaitable<VLCReply> previous();        // "pl_previous"
  asio::awaitable<VLCReply> empty() override;  // "pl_empty"
  // "pl_delete": deletes the playlist entry `id`.
  asio::awaitable<VLCReply> remove(int64_t id) override;
  asio::awaitable<VLCReply> toggle_repeat();  // "pl_repeat"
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
  // The `input` value for the file path `uri`: percent_encode(uri).
  static std::string _format_uri(const std::string& uri);

  Session _session;
  std::string _base_url;
  RunEvents& _events;
};

// What the player loop reads of VLC's status object: its "length" (0 when
// absent or no number) and its "currentplid" (none when absent, no whole
// number or -1).
PlayerStatus player_status_of(const nlohmann::json& status);

}  // namespace corvane

#endif  // CORVANE_VLC_CLIENT_H_
