#include "vlc/client.h"

#include <fmt/format.h>

#include <chrono>

#include "errors/error.h"
#include "loop/asio.h"
#include "vlc/errors.h"
#include "vlc/percent_encode.h"

namespace corvane {

namespace {

// Commands and the loop's reads go to the playlist page: its replies do not
// render the current input's information, whose unlocked reading crashes
// VLC 3 now and then while an input starts.
constexpr const char* COMMAND_PATH = "requests/playlist.json";
constexpr const char* PLAYLIST_PATH = "requests/playlist.json";
constexpr const char* STATUS_PATH = "requests/status.json";

std::string status_failure(int status) {
  if (status == 401) return "VLC refused the password (status 401)";
  return fmt::format("the web server answered with status {}", status);
}

// nlohmann's messages begin with an internal tag such as
// "[json.exception.parse_error.101] " that means nothing to a user.
std::string without_tag(const std::string& what) {
  if (!what.empty() && what.front() == '[') {
    const auto end = what.find("] ");
    if (end != std::string::npos) return what.substr(end + 2);
  }
  return what;
}

// Whether VLC's `repeat` (or `loop`) field states `value`. VLC writes a
// boolean; a number counts the way 0 and 1 would.
bool same_repeat(const nlohmann::json& field, bool value) {
  if (field.is_boolean()) return field.get<bool>() == value;
  if (field.is_number_integer()) return field.get<int64_t>() == (value ? 1 : 0);
  return false;
}

// The reports of a client made without a sink: it stays silent.
NullRunEvents NOBODY;

// Whether a reply carries no body: an accepted reply may have none (204,
// 304, or a server that sends only a status).
bool has_no_body(const VLCReply& reply) {
  return reply.body.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The JSON object of a reply from `address`; the existing texts for a body
// that is no JSON or no object.
nlohmann::json json_object_of(const VLCReply& reply, const std::string& address) {
  nlohmann::json decoded;
  try {
    decoded = nlohmann::json::parse(reply.body);
  } catch (const nlohmann::json::parse_error& e) {
    throw VLCRequestError(
        fmt::format("The status from {} is not valid JSON: {}", address, without_tag(e.what())));
  }
  // Callers read fields of it; anything but an object would fail there
  // with a message that names nothing.
  if (!decoded.is_object()) {
    throw VLCRequestError(fmt::format("The status from {} is not a JSON object.", address));
  }
  return decoded;
}

}  // namespace

VLCHTTPClient::VLCHTTPClient(const VlcSettings& vlc, RequestLimits limits)
    : VLCHTTPClient(vlc, NOBODY, limits) {}

VLCHTTPClient::VLCHTTPClient(const VlcSettings& vlc, RunEvents& events, RequestLimits limits)
    : _session{"", vlc.password, limits}, _base_url(vlc.base_url()), _events(events) {}

asio::awaitable<VLCReply> VLCHTTPClient::_request(std::string path,
                                                  std::optional<std::string> params) {
  std::string target = "/" + path;
  if (params) target += "?" + *params;
  const auto start = std::chrono::steady_clock::now();
  HttpOutcome outcome = co_await http_get(_base_url, target, _session.password, _session.limits);
  _events.vlc_request(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
      outcome.reply && outcome.reply->status < 400);
  if (!outcome.reply) {
    throw VLCRequestError(
        fmt::format("Request to {}{} failed: {}.", _base_url, target, outcome.failure));
  }
  if (outcome.reply->status >= 400 && outcome.reply->status <= 599) {
    throw VLCRequestError(fmt::format("Request to {}{} failed: {}.", _base_url, target,
                                      status_failure(outcome.reply->status)));
  }
  co_return std::move(*outcome.reply);
}

asio::awaitable<VLCReply> VLCHTTPClient::_command(std::string command, Params params) {
  std::string query = "command=" + command + "&";
  for (size_t i = 0; i < params.size(); ++i) {
    if (i > 0) query += "&";
    query += params[i].first + "=" + params[i].second;
  }
  co_return co_await _request(COMMAND_PATH, std::move(query));
}

std::string VLCHTTPClient::_format_uri(const std::string& uri) { return percent_encode(uri); }

asio::awaitable<nlohmann::json> VLCHTTPClient::status() {
  VLCReply reply = co_await _request(STATUS_PATH);
  co_return json_object_of(reply, _base_url + "/" + STATUS_PATH);
}

std::vector<PlaylistReplyEntry> VLCHTTPClient::_entries(const VLCReply& reply,
                                                        const std::string& address) {
  // Tells nothing: no entry, nothing current, no length.
  if (has_no_body(reply)) return {};
  auto entries = playlist_entries_of(json_object_of(reply, address));
  if (!entries) {
    throw VLCRequestError(
        fmt::format("Request to {} failed: the reply is not VLC's playlist.", address));
  }
  return std::move(*entries);
}

asio::awaitable<std::vector<PlaylistReplyEntry>> VLCHTTPClient::playlist() {
  VLCReply reply = co_await _request(PLAYLIST_PATH);
  co_return _entries(reply, _base_url + "/" + PLAYLIST_PATH);
}

asio::awaitable<PlayerStatus> VLCHTTPClient::play_status() {
  co_return player_status_of(co_await playlist());
}

asio::awaitable<AddedEntry> VLCHTTPClient::add(std::string uri) {
  // Built apart from the co_await: GCC 12 miscompiles a braced list of
  // literals in the same expression.
  std::string input = _format_uri(uri);
  Params params{{"input", input}};
  const VLCReply reply = co_await _command("in_play", std::move(params));
  co_return _added(reply, _base_url + "/" + COMMAND_PATH + "?command=in_play&input=" + input);
}

asio::awaitable<AddedEntry> VLCHTTPClient::append(std::string uri,
                                                  std::vector<std::string> options) {
  std::string query = "input=" + _format_uri(uri);
  Params params{{"input", _format_uri(uri)}};
  for (const std::string& option : options) {
    params.emplace_back("option", _format_uri(option));
    query += "&option=" + params.back().second;
  }
  const VLCReply reply = co_await _command("in_enqueue", std::move(params));
  co_return _added(reply, _base_url + "/" + COMMAND_PATH + "?command=in_enqueue&" + query);
}

AddedEntry VLCHTTPClient::_added(const VLCReply& reply, const std::string& address) {
  AddedEntry added;
  // Accepted without an answer: no entry is known, so none is deleted.
  if (has_no_body(reply)) return added;
  std::optional<int64_t> newest;
  for (const PlaylistReplyEntry& e : _entries(reply, address)) {
    added.listed.push_back(e.id);
    if (e.current) added.current_id = e.id;
    if (!newest || e.id > *newest) newest = e.id;
  }
  // An id that an earlier reply named already is no new entry; taking it
  // for one would later delete what plays.
  if (!newest || (_newest_id && *newest <= *_newest_id)) {
    throw VLCRequestError(
        fmt::format("Request to {} failed: the reply does not list the new entry.", address));
  }
  _newest_id = added.id = *newest;
  return added;
}

asio::awaitable<VLCReply> VLCHTTPClient::enqueue(std::string uri) {
  Params params{{"input", _format_uri(uri)}};
  co_return co_await _command("in_enqueue", std::move(params));
}

asio::awaitable<VLCReply> VLCHTTPClient::play(std::optional<int64_t> uid) {
  if (!uid || *uid == 0) co_return co_await _command("pl_play");
  Params params{{"id", std::to_string(*uid)}};
  co_return co_await _command("pl_play", std::move(params));
}

asio::awaitable<VLCReply> VLCHTTPClient::pause() { co_return co_await _command("pl_pause"); }

asio::awaitable<VLCReply> VLCHTTPClient::stop() { co_return co_await _command("pl_stop"); }

asio::awaitable<VLCReply> VLCHTTPClient::next() { co_return co_await _command("pl_next"); }

asio::awaitable<VLCReply> VLCHTTPClient::previous() { co_return co_await _command("pl_previous"); }

asio::awaitable<VLCReply> VLCHTTPClient::empty() { co_return co_await _command("pl_empty"); }

asio::awaitable<VLCReply> VLCHTTPClient::remove(int64_t id) {
  Params params{{"id", std::to_string(id)}};
  co_return co_await _command("pl_delete", std::move(params));
}

asio::awaitable<VLCReply> VLCHTTPClient::toggle_repeat() {
  co_return co_await _command("pl_repeat");
}

asio::awaitable<VLCReply> VLCHTTPClient::toggle_loop() { co_return co_await _command("pl_loop"); }

nlohmann::json VLCHTTPClient::_field(const nlohmann::json& status, const char* name) const {
  const auto field = status.find(name);
  if (field == status.end()) {
    throw KeyError(
        fmt::format("The status from {}/{} has no field '{}'.", _base_url, STATUS_PATH, name));
  }
  return *field;
}

asio::awaitable<PlayModes> VLCHTTPClient::modes() {
  const nlohmann::json current = co_await status();
  co_return PlayModes{.repeat = same_repeat(_field(current, "repeat"), true),
                      .loop = same_repeat(_field(current, "loop"), true)};
}

asio::awaitable<std::optional<VLCReply>> VLCHTTPClient::repeat(std::optional<bool> value) {
  if (!value) co_return co_await _command("pl_repeat");
  const nlohmann::json current = co_await status();
  if (same_repeat(_field(current, "repeat"), *value)) co_return std::nullopt;
  co_return co_await _command("pl_repeat");
}

}  // namespace corvane
