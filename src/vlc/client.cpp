#include "vlc/client.h"

#include <fmt/format.h>

#include "utils/error.h"
#include "vlc/errors.h"
#include "vlc/percent_encode.h"

namespace corvane {

namespace {

constexpr const char* COMMAND_PATH = "requests/status.xml";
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

// Whether VLC's `repeat` field states the wanted `value`. VLC writes a
// boolean; a number counts the way 0 and 1 would.
bool same_repeat(const nlohmann::json& field, bool value) {
  if (field.is_boolean()) return field.get<bool>() == value;
  if (field.is_number_integer()) return field.get<int64_t>() == (value ? 1 : 0);
  return false;
}

}  // namespace

VLCHTTPClient::VLCHTTPClient(const VlcSettings& vlc, RequestLimits limits)
    : _session{"", vlc.password, limits}, _base_url(vlc.base_url()) {}

VLCReply VLCHTTPClient::_request(const std::string& path,
                                 const std::optional<std::string>& params) {
  std::string target = "/" + path;
  if (params) target += "?" + *params;
  HttpOutcome outcome = http_get(_base_url, target, _session.password, _session.limits);
  if (!outcome.reply) {
    throw VLCRequestError(
        fmt::format("Request to {}{} failed: {}.", _base_url, target, outcome.failure));
  }
  if (outcome.reply->status >= 400 && outcome.reply->status <= 599) {
    throw VLCRequestError(fmt::format("Request to {}{} failed: {}.", _base_url, target,
                                      status_failure(outcome.reply->status)));
  }
  return std::move(*outcome.reply);
}

VLCReply VLCHTTPClient::_command(const std::string& command, const Params& params) {
  std::string query = "command=" + command + "&";
  for (size_t i = 0; i < params.size(); ++i) {
    if (i > 0) query += "&";
    query += params[i].first + "=" + params[i].second;
  }
  return _request(COMMAND_PATH, query);
}

std::string VLCHTTPClient::_format_uri(const std::string& uri) { return percent_encode(uri); }

nlohmann::json VLCHTTPClient::status() {
  VLCReply reply = _request(STATUS_PATH);
  const std::string address = _base_url + "/" + STATUS_PATH;
  nlohmann::json decoded;
  try {
    decoded = nlohmann::json::parse(reply.body);
  } catch (const nlohmann::json::parse_error& e) {
    throw VLCRequestError(
        fmt::format("The status from {} is not valid JSON: {}", address, without_tag(e.what())));
  }
  // The player loop reads fields of it; anything but an object would fail
  // there with a message that names nothing.
  if (!decoded.is_object()) {
    throw VLCRequestError(fmt::format("The status from {} is not a JSON object.", address));
  }
  return decoded;
}

VLCReply VLCHTTPClient::add(const std::string& uri) {
  return _command("in_play", {{"input", _format_uri(uri)}});
}

VLCReply VLCHTTPClient::enqueue(const std::string& uri) {
  return _command("in_enqueue", {{"input", _format_uri(uri)}});
}

VLCReply VLCHTTPClient::play(std::optional<int64_t> uid) {
  if (!uid || *uid == 0) return _command("pl_play");
  return _command("pl_play", {{"id", std::to_string(*uid)}});
}

VLCReply VLCHTTPClient::pause() { return _command("pl_pause"); }

VLCReply VLCHTTPClient::stop() { return _command("pl_stop"); }

VLCReply VLCHTTPClient::next() { return _command("pl_next"); }

VLCReply VLCHTTPClient::previous() { return _command("pl_previous"); }

VLCReply VLCHTTPClient::empty() { return _command("pl_empty"); }

VLCReply VLCHTTPClient::toggle_repeat() { return _command("pl_repeat"); }

std::optional<VLCReply> VLCHTTPClient::repeat(std::optional<bool> value) {
  if (!value) return _command("pl_repeat");
  const nlohmann::json current = status();
  const auto field = current.find("repeat");
  if (field == current.end()) {
    throw KeyError(
        fmt::format("The status from {}/{} has no field 'repeat'.", _base_url, STATUS_PATH));
  }
  if (same_repeat(*field, *value)) return std::nullopt;
  return _command("pl_repeat");
}

}  // namespace corvane
