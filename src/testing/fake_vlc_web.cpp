/*
 * Plays the part of VLC's web interface for tests, with a playlist kept in memory. A request
 * passes through answer(), which checks it, lets _run apply its command, builds the reply from the
 * resulting state and only then makes a newly played entry current. Tests look at the outcome
 * through entries() and current(). One mutex guards the playlist state; _run, _playlist_json and
 * _status_json take no lock themselves and rely on answer() holding it.
 */
#include "testing/fake_vlc_web.h"

#include <httplib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace corvane::testing {

std::string query_value(const std::string& target, const std::string& name) {
  const auto question = target.find('?');
  if (question == std::string::npos) return "";
  const std::string query = target.substr(question + 1);
  std::size_t start = 0;
  // For "a=1&b=2" (size 7) the parts end at 3 and 7; start then becomes 8, which ends the loop.
  while (start <= query.size()) {
    const auto end = std::min(query.find('&', start), query.size());
    const std::string part = query.substr(start, end - start);
    if (part.starts_with(name + "=")) return percent_decoded(part.substr(name.size() + 1));
    start = end + 1;
  }
  return "";
}

FakeVlcWeb::FakeVlcWeb(int length, std::optional<std::string> password) : _length(length) {
  // The user name is empty, and only the header's value is kept, for answer() to compare whole.
  if (password) _authorization = httplib::make_basic_authentication_header("", *password).second;
}

void FakeVlcWeb::set_length(int length) {
  std::lock_guard<std::mutex> lock(_mutex);
  // An entry takes its duration when it starts, so the current one keeps the length it has.
  _length = length;
}

std::vector<int64_t> FakeVlcWeb::entries() const {
  std::lock_guard<std::mutex> lock(_mutex);
  std::vector<int64_t> ids;
  for (const Entry& e : _entries) ids.push_back(e.id);
  return ids;
}

std::optional<int64_t> FakeVlcWeb::current() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _current;
}

FakeReply FakeVlcWeb::answer(const RecordedRequest& request) {
  if (request.path == "/") return vlc_refusal();
  // Refusals come before _run, so a refused request leaves the playlist unchanged.
  if (_authorization && request.header("Authorization") != *_authorization) return vlc_refusal();
  const bool playlist = request.path == "/requests/playlist.json";
  const bool command = playlist || request.path == "/requests/status.xml";
  std::lock_guard<std::mutex> lock(_mutex);
  if (command) {
    _run(query_value(request.target, "command"), query_value(request.target, "input"),
         query_value(request.target, "id"));
  }
  FakeReply reply;
  if (playlist) {
    reply = {200, _playlist_json(), "application/json"};
  } else if (request.path == "/requests/status.xml") {
    reply = {200, "<?xml version=\"1.0\" encoding=\"utf-8\"?><root></root>", "text/xml"};
  } else if (request.path == "/requests/status.json") {
    reply = {200, _status_json(), "application/json"};
  } else {
    return {404, "<html><body>404</body></html>", "text/html"};
  }
  // VLC switches to a new entry just after answering the in_play.
  if (_starting) {
    _current = _starting;
    for (Entry& e : _entries) {
      if (e.id == *_starting) e.duration = _length;
    }
    _starting.reset();
  }
  return reply;
}

// An empty or unknown command changes nothing, so a plain request for the playlist is just a read.
void FakeVlcWeb::_run(const std::string& command, const std::string& input, const std::string& id) {
  if (command == "in_play") {
    _entries.push_back({_next_id, input, -1});
    _starting = _next_id++;
  } else if (command == "in_enqueue") {
    _entries.push_back({_next_id++, input, -1});
  } else if (command == "pl_repeat") {
    _repeat = !_repeat;
  } else if (command == "pl_loop") {
    _loop = !_loop;
  } else if (command == "pl_delete") {
    // Ids are compared as text, so an empty or non-numeric id matches no entry.
    std::erase_if(_entries, [&](const Entry& e) { return std::to_string(e.id) == id; });
    if (_current && std::to_string(*_current) == id) _current.reset();
  } else if (command == "pl_empty") {
    // _next_id runs on, so later entries never reuse an id from before the emptying.
    _entries.clear();
    _current.reset();
  }
}

std::string FakeVlcWeb::_playlist_json() const {
  nlohmann::json leaves = nlohmann::json::array();
  for (const Entry& e : _entries) {
    nlohmann::json leaf{{"type", "leaf"},
                        {"id", std::to_string(e.id)},
                        {"name", e.path.substr(e.path.find_last_of('/') + 1)},
                        {"uri", "file://" + e.path},
                        {"duration", e.duration},
                        {"ro", "rw"}};
    // Without a current entry the comparison is false for every id.
    if (e.id == _current) leaf["current"] = "current";
    leaves.push_back(std::move(leaf));
  }
  return nlohmann::json{
      {"type", "node"},
      {"name", ""},
      {"id", "0"},
      {"children",
       {{{"type", "node"}, {"name", "Playlist"}, {"id", "1"}, {"ro", "ro"}, {"children", leaves}},
        {{"type", "node"},
         {"name", "Media Library"},
         {"id", "2"},
         {"ro", "ro"},
         {"children", nlohmann::json::array()}}}}}
      // A name that is not UTF-8 is shown with replacement characters.
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string FakeVlcWeb::_status_json() const {
  // Stays 0 when nothing is current.
  int length = 0;
  for (const Entry& e : _entries) {
    if (e.id == _current) length = std::max(e.duration, 0);
  }
  return nlohmann::json{
      {"state", _current ? "playing" : "stopped"}, {"length", length},  {"time", 0},
      {"currentplid", _current.value_or(-1)},      {"repeat", _repeat}, {"loop", _loop}}
      .dump();
}

}  // namespace corvane::testing
