// Runs the built corvane program against a fake VLC web interface on
// loopback and prints its figures:
//   gaps     time from the end of an item's play time to the next in_play
//            request (items of 1 second; median and p90 over the gaps)
//   cpu      processor time used while one long item plays
//   memory   resident memory with a playlist of 10,000 items
//   startup  time from the start of the process to the first in_play
//
//   cmake --preset release && cmake --build --preset release -j2 --target corvane player_bench
//   build/release/player_bench [options] [gaps] [cpu] [memory] [startup]
//
// Without scenario names all four run (about two minutes). Options:
//   --corvane PATH   the program to measure (default: corvane beside this one)
//   --items N        gaps measured (default 20)
//   --window S       seconds of the processor-time window (default 60)
//   --files N        files of the memory scenario (default 10000)
//   --runs N         start-ups measured (default 10)
//   --serve PORT     only run the fake on PORT and print each request with
//                    its monotonic time in seconds, until interrupted
//
// The fake answers GET / with a page naming VideoLAN, every command on
// requests/status.xml with a short XML reply, and requests/status.json with
// {"length": 3, ...}. Each run's settings go into a temporary file named by
// CORVANE_YAML; its console log goes to a file beside it. The load average
// is printed with each figure, since other work on the machine shows in them.

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double milliseconds(SteadyClock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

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
  explicit FakeVlc(int port = 0, bool print = false) : _print(print) {
    _http.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      const auto at = SteadyClock::now();
      _record(at, req.target);
      _answer(req, res);
    });
    _port = port == 0 ? _http.bind_to_any_port("127.0.0.1")
                      : (_http.bind_to_port("127.0.0.1", port) ? port : -1);
    if (_port <= 0) throw std::runtime_error("the fake VLC cannot listen on 127.0.0.1");
    _thread = std::thread([this] { _http.listen_after_bind(); });
    while (!_http.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~FakeVlc() {
    _http.stop();
    _thread.join();
  }
  FakeVlc(const FakeVlc&) = delete;
  FakeVlc& operator=(const FakeVlc&) = delete;

  int port() const { return _port; }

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

  static void _answer(const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/requests/status.json") {
      res.set_content(R"({"length": 3, "time": 0, "state": "playing", "repeat": true})",
                      "application/json");
    } else if (req.path == "/requests/status.xml") {
      res.set_content("<?xml version=\"1.0\"?><root><state>playing</state></root>", "text/xml");
    } else {
      res.set_content("<html><title>VLC media player - Web Interface</title>VideoLAN</html>",
                      "text/html");
    }
  }

  httplib::Server _http;
  int _port = 0;
  bool _print = false;
  mutable std::mutex _mutex;
  mutable std::condition_variable _changed;
  std::vector<Hit> _hits;
  std::thread _thread;
};

// A temporary folder, removed with everything in it when destroyed.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    _path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return _path; }

 private:
  fs::path _path;
};

// A source folder of `count` empty media files, and a settings file that
// points corvane at it and at the fake.
struct Setup {
  TempDir dir;
  fs::path settings;
  fs::path log;

  Setup(int port, int files, int item_play_duration) {
    const fs::path media = dir.path() / "media";
    fs::create_directory(media);
    for (int i = 0; i < files; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "Summer campaign spot %05d.mp4", i);
      std::ofstream(media / name).flush();
    }
    settings = dir.path() / "corvane.yaml";
    log = dir.path() / "corvane.log";
    std::ofstream out(settings);
    out << "debug: false\n"
        << "vlc:\n"
        << "  path: /bin/true\n"
        << "  host: 127.0.0.1\n"
        << "  port: " << port << "\n"
        << "sources:\n"
        << "  - path: '" << media.string() << "'\n"
        << "    item_play_duration: " << item_play_duration << "\n";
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

  pid_t pid = 0;
  SteadyClock::time_point started;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string load_average() {
  std::string text = read_file("/proc/loadavg");
  std::istringstream in(text);
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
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

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
  return v[std::max<std::size_t>(rank, 1) - 1];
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
      "memory   playlist of %d items: VmRSS %ld kB, VmHWM %ld kB (target <= 8 MB = 8192 kB); "
      "of the RSS %ld kB private memory and %ld kB mapped files; PSS %ld kB  [load %s]\n",
      o.files, status("VmRSS"), status("VmHWM"), status("RssAnon"), status("RssFile"),
      proc_kib(corvane.pid, "smaps_rollup", "Pss"), load_average().c_str());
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
    } else if (arg == "--serve") {
      return serve(std::stoi(value()));
    } else if (arg == "gaps" || arg == "cpu" || arg == "memory" || arg == "startup") {
      scenarios.push_back(arg);
    } else {
      std::fprintf(stderr, "unknown argument %s (see the top of bench/player_bench.cpp)\n",
                   arg.c_str());
      return 2;
    }
  }
  if (scenarios.empty()) scenarios = {"gaps", "cpu", "memory", "startup"};
  if (!fs::is_regular_file(o.corvane)) {
    std::fprintf(stderr, "no program at %s (build it, or name it with --corvane)\n",
                 o.corvane.c_str());
    return 2;
  }
  if (o.items < 1 || o.window < 1 || o.files < 1 || o.runs < 1) {
    std::fprintf(stderr, "--items, --window, --files and --runs must be at least 1\n");
    return 2;
  }

  FakeVlc fake;
  std::printf("corvane  %s against a fake VLC at 127.0.0.1:%d  [load %s]\n", o.corvane.c_str(),
              fake.port(), load_average().c_str());
  std::fflush(stdout);
  for (const auto& s : scenarios) {
    if (s == "gaps") run_gaps(fake, o);
    if (s == "cpu") run_cpu(fake, o);
    if (s == "memory") run_memory(fake, o);
    if (s == "startup") run_startup(fake, o);
    std::fflush(stdout);
  }
  return 0;
}
