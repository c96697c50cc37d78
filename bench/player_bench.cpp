// Runs the built corvane program against a fake VLC web interface on
// loopback and prints its figures:
//   gaps     time from the end of an item's play time to the next in_play
//            request (items of 1 second; median and p90 over the gaps)
//   cpu      processor time used while one long item plays
//   memory   peak (VmHWM) and current (VmRSS) resident memory with a
//            playlist of 10,000 items, and the TLS libraries mapped into the
//            process (libssl, libcrypto, libgnutls, libnss; there should be
//            none)
//   startup  time from the start of the process to the first in_play
//   stop     time from SIGTERM to the end of the process, in two states:
//            while the fake holds the first request under /requests/
//            without ever answering, and while the launcher probes a port
//            where nothing listens (the VLC it started is a script that
//            sleeps); with the exit status and whether "Corvane stopped."
//            is the log's last line
//   rebuild  the cost of a first build of 100,000 files as the whole program
//            pays it, log written to a file: process start to first in_play
//            with a folder of 100,000 empty files minus the same with a
//            folder of one (medians), against the floor of a bare listing
//            of the folder plus a sort of its paths in this process
//
//   cmake --preset release && cmake --build --preset release -j2 --target corvane player_bench
//   build/release/player_bench [options] [gaps] [cpu] [memory] [startup] [stop] [rebuild]
//
// Without scenario names all six run (about three minutes). Options:
//   --corvane PATH   the program to measure (default: corvane beside this one)
//   --items N        gaps measured (default 20)
//   --window S       seconds of the processor-time window (default 60)
//   --files N        files of the memory scenario (default 10000)
//   --runs N         runs of the startup, stop and rebuild scenarios
//                    (default 10)
//   --rebuild-files N  files of the rebuild scenario's big folder (default
//                    100000; made once per run of this program)
//   --play-log       each run also writes a play log, plays.csv beside its
//                    settings (the gaps then include the row of each pass)
//   --serve PORT     only run the fake on PORT and print each request with
//                    its monotonic time in seconds, until interrupted
//
// The fake is the tests' VLC web interface (testing::FakeVlcWeb): its
// entries play 3 seconds. Each run's settings go into a temporary file named by
// CORVANE_YAML; its console log goes to a file beside it. The load average
// is printed with each figure, since other work on the machine shows in them.

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testing/fake_vlc_web.h"
#include "testing/fake_web_server.h"
#include "testing/figures.h"
#include "testing/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
// The figures' helpers: percentile, load_average, milliseconds.
using namespace corvane::testing;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One request as the fake received it, stamped when its handler began.
struct Hit {
  SteadyClock::time_point at;
  std::string target;
};

// VLC's web interface as far as corvane uses it, on 127.0.0.1.
class FakeVlc {
 public:
  // Listens at `port`, or at a free port when it is 0. With `print`, each
  // request is written to standard output as it comes in.
  // With `hang`, it answers the page at "/" but holds every request under
  // /requests/ without a reply until it is destroyed: a VLC that hangs.
  explicit FakeVlc(int port = 0, bool print = false, bool hang = false)
      : _print(print),
        _hang(hang),
        _server(std::make_unique<corvane::testing::FakeWebServer>(
            [this](const corvane::testing::RecordedRequest& req) {
              _record(SteadyClock::now(), req.target);
              if (_hang && req.path.rfind("/requests/", 0) == 0) _hold();
              return _vlc.answer(req);
            },
            "127.0.0.1", port)) {}
  ~FakeVlc() {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _released = true;
    }
    _changed.notify_all();
    _server.reset();
  }
  FakeVlc(const FakeVlc&) = delete;
  FakeVlc& operator=(const FakeVlc&) = delete;

  int port() const { return _server->port(); }

  void clear() {
    std::lock_guard<std::mutex> lock(_mutex);
    _hits.clear();
  }

  // The times of the in_play requests so far.
  std::vector<SteadyClock::time_point> plays() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _plays_locked();
  }

  // Waits until `count` in_play requests have come in or `limit` has passed;
  // returns their times (fewer when the limit was reached).
  std::vector<SteadyClock::time_point> wait_for_plays(std::size_t count,
                                                      SteadyClock::duration limit) const {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait_for(lock, limit, [&] { return _plays_locked().size() >= count; });
    return _plays_locked();
  }

  // Waits until a request whose target holds `part` has come in or `limit`
  // has passed; tells whether it came.
  bool wait_for_request(const std::string& part, SteadyClock::duration limit) const {
    std::unique_lock<std::mutex> lock(_mutex);
    return _changed.wait_for(lock, limit, [&] {
      return std::any_of(_hits.begin(), _hits.end(),
                         [&](const Hit& h) { return h.target.find(part) != std::string::npos; });
    });
  }

  std::size_t requests_between(SteadyClock::time_point from, SteadyClock::time_point to) const {
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<std::size_t>(std::count_if(
        _hits.begin(), _hits.end(), [&](const Hit& h) { return h.at >= from && h.at < to; }));
  }

 private:
  static bool is_play(const std::string& target) {
    return target.find("command=in_play") != std::string::npos;
  }

  std::vector<SteadyClock::time_point> _plays_locked() const {
    std::vector<SteadyClock::time_point> out;
    for (const Hit& h : _hits) {
      if (is_play(h.target)) out.push_back(h.at);
    }
    return out;
  }

  void _record(SteadyClock::time_point at, const std::string& target) {
    std::lock_guard<std::mutex> lock(_mutex);
    _hits.push_back({at, target});
    if (_print) {
      std::printf("%.6f %s\n", std::chrono::duration<double>(at.time_since_epoch()).count(),
                  target.c_str());
      std::fflush(stdout);
    }
    _changed.notify_all();
  }

  void _hold() {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [&] { return _released; });
  }

  bool _print = false;
  bool _hang = false;
  bool _released = false;
  mutable std::mutex _mutex;
  mutable std::condition_variable _changed;
  std::vector<Hit> _hits;
  // Entries play 3 seconds.
  corvane::testing::FakeVlcWeb _vlc{3};
  // Last: it calls the members above from its threads until it is gone.
  std::unique_ptr<corvane::testing::FakeWebServer> _server;
};

// Makes `count` empty files in `folder`, named by the printf `format` with
// the numbers from `first` on.
void make_media_files(const fs::path& folder, int count, const char* format, int first = 0) {
  for (int i = first; i < first + count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, format, i);
    const int fd = open((folder / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot make " + (folder / name).string());
    close(fd);
  }
}

// Whether the runs write a play log (--play-log).
bool g_play_log = false;

// A settings file that points corvane at one source folder and at a VLC
// address, and the file its console log goes to.
struct Setup {
  corvane::testing::TempFolder dir;
  fs::path settings;
  fs::path log;

  // A source folder of its own with `files` empty media files.
  Setup(int port, int files, int item_play_duration) {
    const fs::path media = dir.path() / "media";
    fs::create_directory(media);
    make_media_files(media, files, "Summer campaign spot %05d.mp4");
    _write(port, media, item_play_duration, "/bin/true");
  }

  // The source folder `media`, and `vlc_path` as the VLC to start when
  // nothing answers at the port.
  Setup(int port, const fs::path& media, int item_play_duration, const fs::path& vlc_path) {
    _write(port, media, item_play_duration, vlc_path);
  }

 private:
  void _write(int port, const fs::path& media, int item_play_duration, const fs::path& vlc_path) {
    settings = dir.path() / "corvane.yaml";
    log = dir.path() / "corvane.log";
    std::ofstream out(settings);
    out << "debug: false\n"
        << "vlc:\n"
        << "  path: '" << vlc_path.string() << "'\n"
        << "  host: 127.0.0.1\n"
        << "  port: " << port << "\n"
        << "sources:\n"
        << "  - path: '" << media.string() << "'\n"
        << "    item_play_duration: " << item_play_duration << "\n";
    if (g_play_log) out << "play_log: '" << (dir.path() / "plays.csv").string() << "'\n";
  }
};

// The corvane program running with one settings file; stopped (SIGTERM,
// then SIGKILL) when destroyed.
class Corvane {
 public:
  Corvane(const std::string& program, const Setup& setup) {
    std::vector<std::string> env_texts;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string(*e).rfind("CORVANE_YAML=", 0) != 0) env_texts.emplace_back(*e);
    }
    env_texts.push_back("CORVANE_YAML=" + setup.settings.string());
    std::vector<char*> envp;
    for (auto& t : env_texts) envp.push_back(t.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, setup.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    started = SteadyClock::now();
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
  }
  ~Corvane() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return;
      std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  Corvane(const Corvane&) = delete;
  Corvane& operator=(const Corvane&) = delete;

  bool running() const { return waitpid(pid, nullptr, WNOHANG) == 0; }

  // Waits up to `limit` for the process to end and gives its wait status;
  // nothing when it is still running.
  std::optional<int> wait_for_end(SteadyClock::duration limit) {
    const auto until = SteadyClock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
      if (SteadyClock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(1ms);
    }
    pid = 0;
    return status;
  }

  pid_t pid = 0;
  SteadyClock::time_point started;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// utime + stime of all the process's threads, in clock ticks.
long long cpu_ticks(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // Fields after the command name, which is in parentheses and may hold spaces.
  std::istringstream in(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15; ++i) {
    in >> field;
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

// Time on the processor of the threads alive now, in nanoseconds, or no
// value when the kernel keeps no such count.
std::optional<long long> cpu_nanoseconds(pid_t pid) {
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  long long sum = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(tasks, ec)) {
    std::ifstream in(task.path() / "schedstat");
    long long ns = 0;
    if (!(in >> ns)) return std::nullopt;
    sum += ns;
  }
  if (ec) return std::nullopt;
  return sum;
}

// A line such as "VmRSS:   1234 kB" of /proc/<pid>/status or smaps_rollup,
// in kB; -1 when there is none.
long proc_kib(pid_t pid, const std::string& file, const std::string& key) {
  std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/" + file));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

// The TLS libraries among the files mapped into the process: OpenSSL's
// libssl and libcrypto, GnuTLS, and NSS (libnss3 and its kin; glibc's
// name-service modules libnss_* are no TLS).
std::vector<std::string> tls_libraries(pid_t pid) {
  std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/maps"));
  std::vector<std::string> found;
  std::string line;
  while (std::getline(in, line)) {
    const auto slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    const auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    const bool tls = starts("libssl") || starts("libcrypto") || starts("libgnutls") ||
                     (starts("libnss") && !starts("libnss_"));
    if (tls && std::find(found.begin(), found.end(), name) == found.end()) found.push_back(name);
  }
  return found;
}

std::string joined(const std::vector<std::string>& texts, const std::string& none) {
  if (texts.empty()) return none;
  std::string out;
  for (const auto& t : texts) out += (out.empty() ? "" : ", ") + t;
  return out;
}

void fail(const std::string& what, const Setup& setup) {
  std::fprintf(stderr, "%s\n--- corvane's log:\n%s\n", what.c_str(), read_file(setup.log).c_str());
  std::exit(1);
}

struct Options {
  std::string corvane;
  int items = 20;
  int window = 60;
  int files = 10000;
  int runs = 10;
  int rebuild_files = 100000;
};

void run_gaps(FakeVlc& fake, const Options& o) {
  fake.clear();
  Setup setup(fake.port(), 5, 1);
  Corvane corvane(o.corvane, setup);
  const auto count = static_cast<std::size_t>(o.items) + 1;
  const auto plays = fake.wait_for_plays(count, std::chrono::seconds(o.items * 3 + 30));
  if (plays.size() < count) fail("gaps: corvane stopped giving items to VLC", setup);
  std::vector<double> gaps;
  for (std::size_t i = 1; i < count; ++i)
    gaps.push_back(milliseconds(plays[i] - plays[i - 1]) - 1000);
  std::printf(
      "gaps     end of play time to next in_play, %zu items of 1 s: median %.3f ms, p90 %.3f ms, "
      "min %.3f ms, max %.3f ms (target: median <= 2 ms)  [load %s]\n",
      gaps.size(), percentile(gaps, 0.5), percentile(gaps, 0.9), percentile(gaps, 0),
      percentile(gaps, 1), load_average().c_str());
}

void run_cpu(FakeVlc& fake, const Options& o) {
  fake.clear();
  Setup setup(fake.port(), 3, 3600);
  Corvane corvane(o.corvane, setup);
  if (fake.wait_for_plays(1, 30s).empty()) fail("cpu: no in_play within 30 s", setup);
  std::this_thread::sleep_for(2s);
  const auto ticks_before = cpu_ticks(corvane.pid);
  const auto ns_before = cpu_nanoseconds(corvane.pid);
  const auto from = SteadyClock::now();
  std::this_thread::sleep_for(std::chrono::seconds(o.window));
  const auto ticks_after = cpu_ticks(corvane.pid);
  const auto ns_after = cpu_nanoseconds(corvane.pid);
  const auto to = SteadyClock::now();
  if (!corvane.running()) fail("cpu: corvane ended during the window", setup);

  const double window_ms = milliseconds(to - from);
  const double tick_ms = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  const double used_ms = static_cast<double>(ticks_after - ticks_before) * tick_ms;
  std::printf(
      "cpu      one item of 3600 s, %.1f s window: %.0f ms on the processor = %.4f %% of a core "
      "(/proc stat, %.0f ms ticks; target <= 0.05 %%)",
      window_ms / 1000, used_ms, 100 * used_ms / window_ms, tick_ms);
  if (ns_before && ns_after) {
    const double precise_ms = static_cast<double>(*ns_after - *ns_before) / 1e6;
    std::printf("; schedstat %.2f ms = %.4f %%", precise_ms, 100 * precise_ms / window_ms);
  }
  std::printf("; %zu requests to VLC meanwhile  [load %s]\n", fake.requests_between(from, to),
              load_average().c_str());
}

void run_memory(FakeVlc& fake, const Options& o) {
  fake.clear();
  Setup setup(fake.port(), o.files, 3600);
  Corvane corvane(o.corvane, setup);
  if (fake.wait_for_plays(1, 60s).empty()) fail("memory: no in_play within 60 s", setup);
  std::this_thread::sleep_for(3s);
  if (!corvane.running()) fail("memory: corvane ended", setup);
  const auto status = [&](const char* key) { return proc_kib(corvane.pid, "status", key); };
  std::printf(
      "memory   playlist of %d items: VmHWM %ld kB (peak; target <= 8 MB = 8192 kB), VmRSS %ld "
      "kB; of the RSS %ld kB private memory and %ld kB mapped files; PSS %ld kB; TLS libraries "
      "mapped: %s (target: none)  [load %s]\n",
      o.files, status("VmHWM"), status("VmRSS"), status("RssAnon"), status("RssFile"),
      proc_kib(corvane.pid, "smaps_rollup", "Pss"),
      joined(tls_libraries(corvane.pid), "none").c_str(), load_average().c_str());
}

void run_startup(FakeVlc& fake, const Options& o) {
  std::vector<double> times;
  for (int run = 0; run < o.runs; ++run) {
    fake.clear();
    Setup setup(fake.port(), 5, 3600);
    Corvane corvane(o.corvane, setup);
    const auto plays = fake.wait_for_plays(1, 30s);
    if (plays.empty()) fail("startup: no in_play within 30 s", setup);
    times.push_back(milliseconds(plays.front() - corvane.started));
  }
  std::printf(
      "startup  process start to first in_play, %zu runs: median %.1f ms, min %.1f ms, "
      "max %.1f ms (target: <= 50 ms)  [load %s]\n",
      times.size(), percentile(times, 0.5), percentile(times, 0), percentile(times, 1),
      load_average().c_str());
}

// "exit status 0", "killed by signal 9".
std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

// The log's last line without its "[HH:MM:SS] " time stamp.
std::string last_log_message(const fs::path& log) {
  std::istringstream in(read_file(log));
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  const auto stamp_end = last.find("] ");
  return last.rfind('[', 0) == 0 && stamp_end != std::string::npos ? last.substr(stamp_end + 2)
                                                                   : last;
}

// Waits until the log holds `text` or `limit` has passed; tells whether it does.
bool wait_for_log(const fs::path& log, const std::string& text, SteadyClock::duration limit) {
  const auto until = SteadyClock::now() + limit;
  while (read_file(log).find(text) == std::string::npos) {
    if (SteadyClock::now() >= until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// A port on 127.0.0.1 where nothing listens (free when this returns).
int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("no free port on 127.0.0.1");
  }
  close(fd);
  return ntohs(address.sin_port);
}

// How one run ended after its SIGTERM.
struct StopRun {
  double milliseconds = 0;
  std::string status;
  bool stopped_last = false;
};

StopRun terminate_and_time(Corvane& corvane, const Setup& setup, const char* scenario) {
  const auto from = SteadyClock::now();
  kill(corvane.pid, SIGTERM);
  const auto status = corvane.wait_for_end(30s);
  if (!status) fail(std::string(scenario) + ": corvane still runs 30 s after SIGTERM", setup);
  return {milliseconds(SteadyClock::now() - from), describe_status(*status),
          last_log_message(setup.log) == "Corvane stopped."};
}

// SIGTERM while VLC holds the first request to its status without a reply.
StopRun stop_while_vlc_hangs(const Options& o) {
  FakeVlc hanging(0, false, true);
  Setup setup(hanging.port(), 3, 3600);
  Corvane corvane(o.corvane, setup);
  if (!hanging.wait_for_request("/requests/", 30s)) fail("stop: no request to VLC in 30 s", setup);
  std::this_thread::sleep_for(100ms);
  return terminate_and_time(corvane, setup, "stop");
}

// SIGTERM while the launcher probes a VLC it started that never listens:
// the VLC is a script that sleeps, and nothing listens at the port.
StopRun stop_during_probe(const Options& o) {
  corvane::testing::TempFolder dir;
  const fs::path media = dir.path() / "media";
  fs::create_directory(media);
  make_media_files(media, 3, "clip-%06d.mp4", 1);
  const fs::path script = dir.path() / "vlc-that-never-listens";
  const fs::path pid_file = dir.path() / "vlc.pid";
  std::ofstream(script) << "#!/bin/sh\necho $$ > '" << pid_file.string() << "'\nexec sleep 600\n";
  fs::permissions(script, fs::perms::owner_all);
  Setup setup(free_port(), media, 3600, script);
  Corvane corvane(o.corvane, setup);
  if (!wait_for_log(setup.log, "Connection attempt failed", 30s)) {
    fail("stop: the launcher did not probe within 30 s", setup);
  }
  const StopRun run = terminate_and_time(corvane, setup, "stop");
  // corvane leaves the VLC it started running; this one is ours to end.
  std::ifstream in(pid_file);
  pid_t sleeper = 0;
  if (in >> sleeper && sleeper > 0) kill(sleeper, SIGKILL);
  return run;
}

void print_stops(const char* what, const std::vector<StopRun>& runs) {
  std::vector<double> times;
  std::vector<std::string> statuses;
  std::size_t stopped_last = 0;
  for (const auto& run : runs) {
    times.push_back(run.milliseconds);
    if (std::find(statuses.begin(), statuses.end(), run.status) == statuses.end()) {
      statuses.push_back(run.status);
    }
    if (run.stopped_last) ++stopped_last;
  }
  std::printf(
      "stop     SIGTERM %s, %zu runs: signal to end median %.1f ms, max %.1f ms (target <= 1 s); "
      "%s; last line \"Corvane stopped.\" in %zu of %zu runs  [load %s]\n",
      what, runs.size(), percentile(times, 0.5), percentile(times, 1),
      joined(statuses, "?").c_str(), stopped_last, runs.size(), load_average().c_str());
}

void run_stop(const Options& o) {
  std::vector<StopRun> hung, probing;
  for (int run = 0; run < o.runs; ++run) hung.push_back(stop_while_vlc_hangs(o));
  print_stops("while VLC never answers the status request", hung);
  std::fflush(stdout);
  for (int run = 0; run < o.runs; ++run) probing.push_back(stop_during_probe(o));
  print_stops("during the start-up probe of a VLC that never listens", probing);
}

// Time from the start of the process to the first in_play, with `media` as
// the one source folder.
double first_play_time(FakeVlc& fake, const Options& o, const fs::path& media) {
  fake.clear();
  Setup setup(fake.port(), media, 3600, "/bin/true");
  Corvane corvane(o.corvane, setup);
  const auto plays = fake.wait_for_plays(1, 120s);
  if (plays.empty()) fail("rebuild: no in_play within 120 s", setup);
  return milliseconds(plays.front() - corvane.started);
}

// The least any build of `folder` must do: list it (the names ending in
// .mp4, made into paths) and sort the paths.
double list_and_sort_time(const fs::path& folder) {
  const auto from = SteadyClock::now();
  std::vector<std::string> paths;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) throw std::runtime_error("cannot open " + folder.string());
  const std::string prefix = folder.string() + "/";
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.size() > 4 && name.substr(name.size() - 4) == ".mp4") {
      paths.push_back(prefix + entry->d_name);
    }
  }
  closedir(dir);
  std::sort(paths.begin(), paths.end());
  return milliseconds(SteadyClock::now() - from);
}

void run_rebuild(FakeVlc& fake, const Options& o) {
  corvane::testing::TempFolder dir;
  const fs::path many = dir.path() / "many";
  const fs::path one = dir.path() / "one";
  fs::create_directory(many);
  fs::create_directory(one);
  make_media_files(many, o.rebuild_files, "clip-%06d.mp4", 1);
  make_media_files(one, 1, "clip-%06d.mp4", 1);

  list_and_sort_time(many);  // the folder's entries into the cache, as for corvane's runs
  std::vector<double> with_many, with_one, floor;
  for (int run = 0; run < o.runs; ++run) {
    with_many.push_back(first_play_time(fake, o, many));
    with_one.push_back(first_play_time(fake, o, one));
    floor.push_back(list_and_sort_time(many));
  }
  const double rebuild = percentile(with_many, 0.5) - percentile(with_one, 0.5);
  const double bare = percentile(floor, 0.5);
  std::printf(
      "rebuild  process start to first in_play, log to a file, medians of %d runs: %.1f ms with "
      "%d files, %.1f ms with 1 file; difference %.1f ms; floor (listing + sort in this process) "
      "%.1f ms; ratio %.2f (target <= 1.5)  [load %s]\n",
      o.runs, percentile(with_many, 0.5), o.rebuild_files, percentile(with_one, 0.5), rebuild, bare,
      rebuild / bare, load_average().c_str());
}

int serve(int port) {
  FakeVlc fake(port, true);
  std::fprintf(stderr, "fake VLC web interface at http://127.0.0.1:%d/\n", fake.port());
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}

std::string program_beside_this_one() {
  return (fs::read_symlink("/proc/self/exe").parent_path() / "corvane").string();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  o.corvane = program_beside_this_one();
  std::vector<std::string> scenarios;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--corvane") {
      o.corvane = value();
    } else if (arg == "--items") {
      o.items = std::stoi(value());
    } else if (arg == "--window") {
      o.window = std::stoi(value());
    } else if (arg == "--files") {
      o.files = std::stoi(value());
    } else if (arg == "--runs") {
      o.runs = std::stoi(value());
    } else if (arg == "--rebuild-files") {
      o.rebuild_files = std::stoi(value());
    } else if (arg == "--play-log") {
      g_play_log = true;
    } else if (arg == "--serve") {
      return serve(std::stoi(value()));
    } else if (arg == "gaps" || arg == "cpu" || arg == "memory" || arg == "startup" ||
               arg == "stop" || arg == "rebuild") {
      scenarios.push_back(arg);
    } else {
      std::fprintf(stderr, "unknown argument %s (see the top of bench/player_bench.cpp)\n",
                   arg.c_str());
      return 2;
    }
  }
  if (scenarios.empty()) scenarios = {"gaps", "cpu", "memory", "startup", "stop", "rebuild"};
  if (!fs::is_regular_file(o.corvane)) {
    std::fprintf(stderr, "no program at %s (build it, or name it with --corvane)\n",
                 o.corvane.c_str());
    return 2;
  }
  if (o.items < 1 || o.window < 1 || o.files < 1 || o.runs < 1 || o.rebuild_files < 1) {
    std::fprintf(stderr,
                 "--items, --window, --files, --runs and --rebuild-files must be at least 1\n");
    return 2;
  }

  FakeVlc fake;
  std::printf("corvane  %s against a fake VLC at 127.0.0.1:%d%s  [load %s]\n", o.corvane.c_str(),
              fake.port(), g_play_log ? ", with a play log" : "", load_average().c_str());
  std::fflush(stdout);
  for (const auto& s : scenarios) {
    if (s == "gaps") run_gaps(fake, o);
    if (s == "cpu") run_cpu(fake, o);
    if (s == "memory") run_memory(fake, o);
    if (s == "startup") run_startup(fake, o);
    if (s == "stop") run_stop(o);
    if (s == "rebuild") run_rebuild(fake, o);
    std::fflush(stdout);
  }
  return 0;
}
