// A stand-in for the VLC program in the launcher's tests and the fault run.
//
// It writes what it was started with to the file named by FAKE_VLC_RECORD
// (a JSON object: its process id, its arguments, where its output streams
// lead, its open descriptors, its blocked and ignored signals), then
// behaves as FAKE_VLC_MODE says:
//   serve   (default) answer every GET on --http-host/--http-port like VLC
//           does without credentials: status 401 and a page naming VideoLAN
//   play    answer like a playing VLC: "/" as in serve; with the
//           --http-password credentials, commands on requests/status.xml
//           with a small XML reply and requests/status.json with a status
//           whose length is FAKE_VLC_LENGTH seconds (default 1); without
//           them, 401. Its playlist is kept as VLC keeps it: in_play adds
//           an entry with a new id and makes it current, pl_delete&id=N
//           deletes entry N, pl_empty deletes all; requests/playlist.json
//           lists the entries
//   silent  never answer and never end
//   exit    end at once with status 0
// The record is written once the web server is bound, so a test that sees
// it knows the program is ready.
//
// In play mode FAKE_VLC_FAULT makes it fail once FAKE_VLC_FAULT_AFTER
// (default 0) status requests have been answered well:
//   hang     from the next status request on, answer no request any more
//   garbage  answer every further status request with a body that is not JSON
//   error    answer every further request with status 500
// FAKE_VLC_LOG names a file to which each request is appended as a line
// "<milliseconds since the epoch> <target>", and the start of the fault as
// "<milliseconds> FAULT <kind>".

#include <dirent.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string describe_stream(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "closed";
  struct stat null {};
  ::stat("/dev/null", &null);
  if (S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev) return "null";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::vector<int> open_descriptors() {
  std::vector<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  const int own = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) fds.push_back(fd);
  }
  ::closedir(dir);
  return fds;
}

// The hexadecimal mask of a "SigBlk:" or "SigIgn:" line of /proc/self/status.
std::string signal_mask(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      const auto start = line.find_first_not_of(" \t", field.size() + 1);
      return line.substr(start);
    }
  }
  return "";
}

void write_record(const std::vector<std::string>& args) {
  const char* path = std::getenv("FAKE_VLC_RECORD");
  if (path == nullptr) return;
  nlohmann::json record{{"pid", ::getpid()},
                        {"argv", args},
                        {"stdout", describe_stream(STDOUT_FILENO)},
                        {"stderr", describe_stream(STDERR_FILENO)},
                        {"fds", open_descriptors()},
                        {"blocked", signal_mask("SigBlk")},
                        {"ignored", signal_mask("SigIgn")}};
  // Written beside and renamed, so that a reader never sees half of it.
  const std::string partial = std::string(path) + ".partial";
  {
    std::ofstream out(partial);
    out << record.dump();
  }
  std::rename(partial.c_str(), path);
}

std::string option_value(const std::vector<std::string>& args, const std::string& name) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == name) return args[i + 1];
  }
  return "";
}

std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

void answer_like_vlc_without_credentials(httplib::Response& res) {
  res.status = 401;
  res.set_content("<html><body>Unauthorized. Powered by VideoLAN.</body></html>", "text/html");
}

// The playing VLC of play mode, with its fault.
class Player {
 public:
  explicit Player(const std::vector<std::string>& args)
      : _credentials(
            httplib::make_basic_authentication_header("", option_value(args, "--http-password"))
                .second),
        _length(std::atoi(env_or("FAKE_VLC_LENGTH", "1").c_str())),
        _fault(env_or("FAKE_VLC_FAULT", "")),
        _fault_after(std::atoi(env_or("FAKE_VLC_FAULT_AFTER", "0").c_str())),
        _log_path(env_or("FAKE_VLC_LOG", "")) {}

  void answer(const httplib::Request& req, httplib::Response& res) {
    log(req.target);
    if (req.path == "/") return answer_like_vlc_without_credentials(res);
    if (req.get_header_value("Authorization") != _credentials) {
      return answer_like_vlc_without_credentials(res);
    }
    const bool status = req.path == "/requests/status.json";
    if (status && !_fault.empty() && _answered_status.load() >= _fault_after &&
        !_failing.exchange(true)) {
      log("FAULT " + _fault);
    }
    if (_failing && _fault == "hang") {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (_failing && _fault == "error") {
      res.status = 500;
      res.set_content("<html><body>500 Internal Server Error</body></html>", "text/html");
      return;
    }
    if (status) {
      if (_failing && _fault == "garbage") {
        res.set_content("garbage", "application/json");
        return;
      }
      ++_answered_status;
      res.set_content(status_json(), "application/json");
      return;
    }
    if (req.path == "/requests/playlist.json") {
      res.set_content(playlist_json(), "application/json");
      return;
    }
    if (req.path == "/requests/status.xml") {
      command(req.get_param_value("command"), req.get_param_value("id"));
      res.set_content("<?xml version=\"1.0\" encoding=\"utf-8\"?><root></root>", "text/xml");
      return;
    }
    res.status = 404;
  }

 private:
  void command(const std::string& name, const std::string& id) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (name == "in_play") {
      _state = "playing";
      _item = _next_id++;
      _entries.push_back(_item);
    } else if (name == "pl_empty") {
      _state = "stopped";
      _item = -1;
      _entries.clear();
    } else if (name == "pl_delete") {
      std::erase(_entries, std::atoi(id.c_str()));
    }
  }

  // The shape of VLC's playlist.json: a root whose child "Playlist" holds
  // the entries.
  std::string playlist_json() {
    std::lock_guard<std::mutex> lock(_mutex);
    nlohmann::json entries = nlohmann::json::array();
    for (int id : _entries) {
      entries.push_back({{"type", "leaf"}, {"id", std::to_string(id)}, {"name", "item"}});
    }
    return nlohmann::json{
        {"type", "node"},
        {"name", ""},
        {"children",
         {{{"type", "node"}, {"name", "Playlist"}, {"id", "1"}, {"children", entries}}}}}
        .dump();
  }

  std::string status_json() {
    std::lock_guard<std::mutex> lock(_mutex);
    return nlohmann::json{{"state", _state},
                          {"length", _state == "playing" ? _length : 0},
                          {"time", 0},
                          {"currentplid", _item},
                          {"repeat", true}}
        .dump();
  }

  void log(const std::string& line) {
    if (_log_path.empty()) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    std::lock_guard<std::mutex> lock(_mutex);
    std::ofstream out(_log_path, std::ios::app);
    out << ms << " " << line << "\n";
  }

  const std::string _credentials;
  const int _length;
  const std::string _fault;
  const int _fault_after;
  const std::string _log_path;
  std::atomic<int> _answered_status{0};
  std::atomic<bool> _failing{false};
  std::mutex _mutex;
  std::string _state = "stopped";
  int _item = -1;
  int _next_id = 3;  // VLC's first entry of a fresh playlist
  std::vector<int> _entries;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  const char* mode_env = std::getenv("FAKE_VLC_MODE");
  const std::string mode = mode_env ? mode_env : "serve";

  if (mode == "exit") {
    write_record(args);
    return 0;
  }
  if (mode == "silent") {
    write_record(args);
    for (;;) ::pause();
  }

  httplib::Server server;
  Player player(args);
  if (mode == "play") {
    server.Get(".*", [&player](const httplib::Request& req, httplib::Response& res) {
      player.answer(req, res);
    });
  } else {
    server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
      answer_like_vlc_without_credentials(res);
    });
  }
  const std::string host = option_value(args, "--http-host");
  const int port = std::atoi(option_value(args, "--http-port").c_str());
  if (!server.bind_to_port(host.c_str(), port)) {
    std::fprintf(stderr, "fake_vlc: cannot bind %s:%d\n", host.c_str(), port);
    write_record(args);
    for (;;) ::pause();
  }
  write_record(args);
  server.listen_after_bind();
  return 0;
}
