// Runs the built program against the real VLC, which it starts through
// scripts/vlc-wrapper.sh with the headless options. Skipped where VLC is
// not installed.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "program/exit_status.h"
#include "testing/fake_web_server.h"
#include "testing/processes.h"
#include "testing/program_run.h"
#include "testing/run_loop.h"
#include "testing/temp_folder.h"
#include "vlc/client.h"
#include "yaml/value.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* VLC_PROGRAM = "/usr/bin/vlc";

// The processes whose command line holds "--http-port" followed by `port`:
// the VLC that a run started for that port, also once it has lost its
// parent.
std::vector<int> processes_serving(int port) {
  std::vector<int> pids;
  const std::string wanted = std::to_string(port);
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == "--http-port" && args[i + 1] == wanted) {
        pids.push_back(std::stoi(name));
        break;
      }
    }
  }
  return pids;
}

void kill_all(const std::vector<int>& pids) {
  for (int pid : pids) ::kill(pid, SIGKILL);
}

// Kills every VLC serving `port` when it goes, whatever the test's outcome:
// the program never stops the VLC it started.
class VLCReaper {
 public:
  explicit VLCReaper(int port) : _port(port) {}
  ~VLCReaper() {
    const auto deadline = SteadyClock::now() + 3s;
    for (auto pids = processes_serving(_port); !pids.empty() && SteadyClock::now() < deadline;
         pids = processes_serving(_port)) {
      kill_all(pids);
      std::this_thread::sleep_for(20ms);
    }
  }
  VLCReaper(const VLCReaper&) = delete;
  VLCReaper& operator=(const VLCReaper&) = delete;

 private:
  int _port;
};

// Asks VLC for the name of the file it plays, every 100 ms on a thread of
// its own, and keeps each name that differs from the one before. It reads
// VLC's playlist, as corvane does: status replies can crash VLC 3 while an
// input starts.
class StatusWatcher {
 public:
  explicit StatusWatcher(const VlcSettings& vlc) : _client(vlc) {
    _thread = std::thread([this] {
      while (!_stop) {
        std::string name;
        try {
          for (const auto& entry : testing::run_alone(_client.playlist())) {
            if (entry.current) name = entry.name;
          }
        } catch (const std::exception&) {
          // Not up yet, or gone: nothing to note.
        }
        if (!name.empty()) {
          std::lock_guard lock(_mutex);
          if (_names.empty() || _names.back() != name) _names.push_back(name);
        }
        std::this_thread::sleep_for(100ms);
      }
    });
  }
  ~StatusWatcher() { stop(); }
  StatusWatcher(const StatusWatcher&) = delete;
  StatusWatcher& operator=(const StatusWatcher&) = delete;

  void stop() {
    _stop = true;
    if (_thread.joinable()) _thread.join();
  }
  std::vector<std::string> names() const {
    std::lock_guard lock(_mutex);
    return _names;
  }

 private:
  VLCHTTPClient _client;
  std::atomic<bool> _stop{false};
  mutable std::mutex _mutex;
  std::vector<std::string> _names;
  std::thread _thread;
};

TEST(EndToEndTest, PlaysEachFileInTurnThroughVLCAndStopsWhenVLCIsClosed) {
  if (!fs::exists(VLC_PROGRAM)) {
    GTEST_SKIP() << VLC_PROGRAM << " is missing: install vlc-bin and vlc-plugin-base to run the "
                 << "program against a real VLC.";
  }
  testing::TempFolder t;
  // The wrapper makes VLC's home folder under TMPDIR: here, so that it goes
  // away with the test's folder.
  testing::ScopedEnv tmpdir("TMPDIR", t.path().string());
  const std::string media = t.make_folder("media");
  const std::string one = t.copy_media("clip.mp4", "media/one.mp4").string();
  const std::string two = t.copy_media("clip.mp4", "media/two.mp4").string();
  const int port = testing::unused_port();
  VLCReaper reaper(port);

  const std::string settings = t.write(
      "corvane.yaml",
      "debug: false\n"
      "vlc:\n"
      "  path: " +
          std::string(CORVANE_REPO_DIR) +
          "/scripts/vlc-wrapper.sh\n"
          "  host: 127.0.0.1\n"
          "  port: " +
          std::to_string(port) +
          "\n"
          "  password: corvanetest\n"
          "  options: [-I, dummy, --vout, dummy, --aout, dummy, --no-dbus, --no-auto-preparse]\n"
          "sources:\n"
          "  - {path: " +
          media + ", item_play_duration: 2}\n");
  // A password in the environment, which the test runner of a packaged
  // build sets, is the one that VLC gets.
  const char* from_environment = std::getenv("CORVANE_VLC_PASSWORD");
  const std::string password =
      from_environment != nullptr && *from_environment != '\0' ? from_environment : "corvanetest";
  StatusWatcher watcher(
      VlcSettings{.host = "127.0.0.1", .port = std::to_string(port), .password = password});

  // When each complete line arrived.
  std::vector<SteadyClock::time_point> arrivals;
  bool killed = false;
  const std::string playing_two = "Playing " + two + " for 2 seconds.";
  const testing::Outcome o =
      testing::run_corvane({}, settings, t.path().string(), [&](pid_t, const std::string& err) {
        const auto lines = testing::lines_of(err.substr(0, err.rfind('\n') + 1));
        while (arrivals.size() < lines.size()) arrivals.push_back(SteadyClock::now());
        if (killed) return;
        for (const auto& line : lines) {
          if (!testing::is_log_line(line, playing_two)) continue;
          // Once VLC shows the second file, close it halfway through.
          const auto deadline = SteadyClock::now() + 3s;
          while (SteadyClock::now() < deadline &&
                 (watcher.names().empty() || watcher.names().back() != "two.mp4")) {
            std::this_thread::sleep_for(50ms);
          }
          kill_all(processes_serving(port));
          killed = true;
          return;
        }
      });
  watcher.stop();

  EXPECT_EQ(o.status, 3);  // a failure of the run
  EXPECT_TRUE(killed) << o.err;
  const auto lines = testing::lines_of(o.err);
  const auto find = [&](const std::string& message) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (testing::is_log_line(lines[i], message)) return i;
    }
    return lines.size();
  };
  const std::size_t first = find("Playing " + one + " for 2 seconds.");
  const std::size_t second = find(playing_two);
  ASSERT_LT(first, lines.size()) << o.err;
  ASSERT_LT(second, lines.size()) << o.err;
  EXPECT_LT(first, second) << o.err;
  ASSERT_LT(second, arrivals.size());
  const double gap = std::chrono::duration<double>(arrivals[second] - arrivals[first]).count();
  EXPECT_GE(gap, 1.8) << o.err;
  EXPECT_LE(gap, 3.5) << o.err;

  const auto names = watcher.names();
  const auto at_one = std::find(names.begin(), names.end(), "one.mp4");
  ASSERT_NE(at_one, names.end()) << ::testing::PrintToString(names);
  EXPECT_NE(std::find(at_one, names.end(), "two.mp4"), names.end())
      << ::testing::PrintToString(names);

  ASSERT_GE(lines.size(), 2u) << o.err;
  EXPECT_TRUE(testing::is_log_line(lines[lines.size() - 2], "VLC was closed.")) << o.err;
  EXPECT_TRUE(testing::is_log_line(lines.back(), "Corvane stopped.")) << o.err;

  // The wrapper's home folder for VLC goes once VLC has ended (its watcher
  // looks once a second).
  const auto wrapper_homes = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(t.path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("vlc-home.")) found.push_back(name);
    }
    return found;
  };
  const auto deadline = SteadyClock::now() + 10s;
  while (!wrapper_homes().empty() && SteadyClock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(wrapper_homes(), std::vector<std::string>{});
}

}  // namespace
}  // namespace corvane
