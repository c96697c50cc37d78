// A stand-in for the VLC program in the launcher's tests and the fault run.
//
// It writes what it was started with to the file named by FAKE_VLC_RECORD
// (a JSON object: its process id, its arguments, where its output streams
// lead, its open descriptors, its blocked and ignored signals, and its
// MALLOC_MMAP_THRESHOLD_ or null), then behaves as FAKE_VLC_MODE says:
//   serve   (default) answer every GET on --http-host/--http-port like VLC
//           does without credentials: status 401 and a page naming VideoLAN
//   play    answer like a playing VLC (testing::FakeVlcWeb) with the
//           --http-password credentials; entries play FAKE_VLC_LENGTH
//           seconds (default 1)
//   silent  never answer and never end
//   exit    end at once with status 0
// The record is written once the web server is bound, so a test that sees
// it knows the program is ready.
//
// In play mode FAKE_VLC_FAULT makes it fail once FAKE_VLC_FAULT_AFTER
// (default 0) reads of the playlist (requests/playlist.json without a
// command, as the player loop reads lengths) have been answered well:
//   hang     from the next read on, answer no request any more
//   garbage  answer every further read with a body that is not JSON
//   error    answer every further request with status 500
// FAKE_VLC_LOG names a file to which each request is appended as a line
// "<milliseconds since the epoch> <target>", and the start of the fault as
// "<milliseconds> FAULT <kind>".

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "testing/fake_vlc_web.h"
#include "testing/fake_web_server.h"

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
                        {"ignored", signal_mask("SigIgn")},
                        {"malloc_mmap_threshold", nullptr}};
  if (const char* threshold = std::getenv("MALLOC_MMAP_THRESHOLD_")) {
    record["malloc_mmap_threshold"] = threshold;
  }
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

// The playing VLC of play mode, with its fault.
class Player {
 public:
  explicit Player(const std::vector<std::string>& args)
      : _vlc(std::atoi(env_or("FAKE_VLC_LENGTH", "1").c_str()),
             option_value(args, "--http-password")),
        _fault(env_or("FAKE_VLC_FAULT", "")),
        _fault_after(std::atoi(env_or("FAKE_VLC_FAULT_AFTER", "0").c_str())),
        _log_path(env_or("FAKE_VLC_LOG", "")) {}

  corvane::testing::FakeReply answer(const corvane::testing::RecordedRequest& req) {
    log(req.target);
    const bool read =
        req.path == "/requests/playlist.json" && req.target.find('?') == std::string::npos;
    if (read && !_fault.empty() && _answered_reads.load() >= _fault_after &&
        !_failing.exchange(true)) {
      log("FAULT " + _fault);
    }
    if (_failing && _fault == "hang") {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (_failing && _fault == "error") {
      return {500, "<html><body>500 Internal Server Error</body></html>", "text/html"};
    }
    if (read && _failing && _fault == "garbage") return {200, "garbage", "application/json"};
    if (read) ++_answered_reads;
    return _vlc.answer(req);
  }

 private:
  void log(const std::string& line) {
    if (_log_path.empty()) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    std::lock_guard<std::mutex> lock(_mutex);
    std::ofstream out(_log_path, std::ios::app);
    out << ms << " " << line << "\n";
  }

  corvane::testing::FakeVlcWeb _vlc;
  const std::string _fault;
  const int _fault_after;
  const std::string _log_path;
  std::atomic<int> _answered_reads{0};
  std::atomic<bool> _failing{false};
  std::mutex _mutex;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  const std::string mode = env_or("FAKE_VLC_MODE", "serve");

  if (mode == "exit") {
    write_record(args);
    return 0;
  }
  if (mode == "silent") {
    write_record(args);
    for (;;) ::pause();
  }

  Player player(args);
  corvane::testing::FakeWebServer::Responder respond;
  if (mode == "play") {
    respond = [&player](const corvane::testing::RecordedRequest& req) {
      return player.answer(req);
    };
  } else {
    respond = [](const corvane::testing::RecordedRequest&) {
      return corvane::testing::vlc_refusal();
    };
  }
  const std::string host = option_value(args, "--http-host");
  const int port = std::atoi(option_value(args, "--http-port").c_str());
  std::unique_ptr<corvane::testing::FakeWebServer> server;
  try {
    server = std::make_unique<corvane::testing::FakeWebServer>(respond, host, port);
  } catch (const std::exception&) {
    // Like VLC, which runs on without its web interface.
    std::fprintf(stderr, "fake_vlc: cannot bind %s:%d\n", host.c_str(), port);
  }
  write_record(args);
  for (;;) ::pause();
}
