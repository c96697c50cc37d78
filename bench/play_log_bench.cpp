// Measures what the play log costs the player loop at each switch of item:
// the end of one pass and the start of the next (PlayLog::pass_ended, then
// pass_started), as the loop's thread makes them, with the rows going to a
// PlayLogFile. Three states of the file:
//   file     a plain file in a temporary folder
//   missing  a file in a folder that does not exist (every write fails)
//   hung     a FIFO that nobody reads: the writer's open() never returns,
//            as on a share that no longer answers
// For each it prints the median, p99, p99.9 and the largest time of a
// switch in microseconds (target: the largest <= 1000 us), and for the plain
// file how long the writer took to write all the rows and how many it lost.
//
//   cmake --preset release && cmake --build --preset release -j4 --target play_log_bench
//   build/release/play_log_bench [switches]   (default 20000)

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "log/log.h"
#include "service/play_log.h"
#include "testing/figures.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
// The figures' helpers: percentile, load_average, microseconds.
using namespace corvane::testing;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Makes `switches` switches of item through `log`, and gives the time each
// took on this thread.
std::vector<double> time_switches(corvane::PlayLog& log, int switches) {
  const std::string source = "/srv/corvane/media/Summer campaign";
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(switches));
  log.pass_started({.path = source + "/spot 00000.mp4", .playlist = "PRIMARY", .source = source});
  for (int i = 1; i <= switches; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/spot %05d.mp4", i % 100000);
    corvane::PassStarted next{.path = source + name, .playlist = "PRIMARY", .source = source};
    const auto from = SteadyClock::now();
    log.pass_ended(corvane::PassEnd::DONE);
    log.pass_started(next);
    times.push_back(microseconds(SteadyClock::now() - from));
    // Items last seconds; back-to-back switches would only measure a queue
    // that never drains.
    std::this_thread::sleep_for(100us);
  }
  return times;
}

void print_switches(const char* state, const std::vector<double>& times) {
  std::printf(
      "%-8s %zu switches: median %.2f us, p99 %.2f us, p99.9 %.2f us, max %.2f us (target: max "
      "<= 1000 us)  [load %s]\n",
      state, times.size(), percentile(times, 0.5), percentile(times, 0.99),
      percentile(times, 0.999), percentile(times, 1), load_average().c_str());
}

void run_file(int switches) {
  corvane::testing::TempFolder dir;
  const std::string path = (dir.path() / "plays.csv").string();
  corvane::PlayLogFile file(path);
  corvane::PlayLog log(corvane::system_clock(), file);
  const std::vector<double> times = time_switches(log, switches);
  const auto from = SteadyClock::now();
  file.finish_within(60s);
  const double drain_ms = microseconds(SteadyClock::now() - from) / 1000;
  print_switches("file", times);
  std::printf(
      "         the writer finished %.1f ms after the last switch; rows lost: %llu; file: %llu "
      "bytes\n",
      drain_ms, static_cast<unsigned long long>(file.rows_lost()),
      static_cast<unsigned long long>(fs::file_size(path)));
}

void run_missing(int switches) {
  corvane::testing::TempFolder dir;
  corvane::PlayLogFile file((dir.path() / "gone" / "plays.csv").string());
  corvane::PlayLog log(corvane::system_clock(), file);
  const std::vector<double> times = time_switches(log, switches);
  file.finish_within(60s);
  print_switches("missing", times);
  std::printf("         rows lost: %llu of %d\n", static_cast<unsigned long long>(file.rows_lost()),
              switches);
}

void run_hung(int switches) {
  corvane::testing::TempFolder dir;
  const fs::path fifo = dir.path() / "plays.csv";
  if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  auto file = std::make_unique<corvane::PlayLogFile>(fifo.string());
  corvane::PlayLog log(corvane::system_clock(), *file);
  const std::vector<double> times = time_switches(log, switches);
  print_switches("hung", times);
  std::printf("         rows lost while the writer was held: %llu of %d (at most %zu wait)\n",
              static_cast<unsigned long long>(file->rows_lost()), switches,
              corvane::PlayLogFile::MAX_WAITING);
  // Let the held writer go: read what it writes to the FIFO until it closes
  // it; the rows after that go to a plain file of the same name.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ::unlink(fifo.c_str());
  if (reader >= 0) {
    char buffer[4096];
    for (int i = 0; i < 5000; ++i) {
      const ssize_t n = ::read(reader, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) std::this_thread::sleep_for(1ms);
    }
    ::close(reader);
  }
  file->finish_within(60s);
}

}  // namespace

int main(int argc, char** argv) {
  const int switches = argc > 1 ? std::atoi(argv[1]) : 20000;
  if (switches < 1) {
    std::fprintf(stderr, "usage: play_log_bench [switches]   (at least 1)\n");
    return 2;
  }
  // A reader of the FIFO that closes early must not end this program.
  ::signal(SIGPIPE, SIG_IGN);
  // The writer's warnings would only interleave with the figures.
  corvane::general_log().set_level(spdlog::level::off);
  run_file(switches);
  run_missing(switches);
  run_hung(switches);
  return 0;
}
