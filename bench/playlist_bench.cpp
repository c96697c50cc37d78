// Builds a playlist from one folder of 100,000 files and compares the build
// with the floor: a bare listing of the same folder plus a sort of its paths.
// Prints the times, their ratio, the memory the build takes at its peak and
// the bytes of the paths it holds.
//
//   playlist_bench [files] [runs]

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "log/log.h"
#include "playlist/playlist.h"

// Every allocation through operator new is counted, with the size malloc
// really gives it, so the peak of the build can be read off directly.
namespace {
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void note_allocated(void* p) {
  const std::size_t now = g_live += malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  note_allocated(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  g_live -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Names as they turn up in a media folder: camera and phone exports, edited
// spots, dated announcements, subtitles, project files and system litter.
std::string file_name(int i, const std::chrono::year_month_day& today) {
  char name[160];
  const int kind = i % 20;
  const unsigned day = static_cast<unsigned>(today.day());
  const unsigned month = static_cast<unsigned>(today.month());
  const int year = static_cast<int>(today.year());
  switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
      std::snprintf(name, sizeof name, "Summer_Campaign_Spot_%05d_30s_v2.mp4", i);
      break;
    case 4:
    case 5:
      std::snprintf(name, sizeof name, "IMG_20230514_%06d.jpg", i);
      break;
    case 6:
    case 7:
      std::snprintf(name, sizeof name, "Holiday trailer 2023 part %d.MOV", i);
      break;
    case 8:
      std::snprintf(name, sizeof name, "promo-clip-%d-final.webm", i);
      break;
    case 9:
      std::snprintf(name, sizeof name, "Screen loop %d (1080p).mkv", i);
      break;
    case 10:
      std::snprintf(name, sizeof name, "logo_overlay_%d.png", i);
      break;
    case 11:  // dated for today
      std::snprintf(name, sizeof name, "%02u-%02u-%04d Announcement %d.mp4", day, month, year, i);
      break;
    case 12:  // dated for another day
      std::snprintf(name, sizeof name, "%02u-%02u-%04d Announcement %d.mp4", day % 28 + 1, month,
                    year - 1, i);
      break;
    case 13:
      std::snprintf(name, sizeof name, "evening_playlist_%d.xspf", i);
      break;
    case 14:
      std::snprintf(name, sizeof name, "Summer_Campaign_Spot_%05d_30s_v2.srt", i);
      break;
    case 15:
      std::snprintf(name, sizeof name, "notes for editing %d.txt", i);
      break;
    case 16:
      std::snprintf(name, sizeof name, "project_%d.prproj", i);
      break;
    case 17:
      std::snprintf(name, sizeof name, "upload_%d.mp4.part", i);
      break;
    case 18:
      std::snprintf(name, sizeof name, "._Summer_Campaign_Spot_%05d_30s_v2.mp4", i);
      break;
    default:
      std::snprintf(name, sizeof name, "interview_%d_take%d.avi", i, i % 7);
      break;
  }
  return name;
}

// The floor: the folder's entries read as they come and their paths sorted.
std::size_t list_and_sort(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  std::vector<std::string> paths;
  while (const dirent* entry = readdir(dir)) {
    paths.push_back(folder + "/" + entry->d_name);
  }
  closedir(dir);
  std::sort(paths.begin(), paths.end());
  return paths.size();
}

double milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

long rss_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct MemoryFigures {
  std::size_t heap_peak = 0;   // bytes above the start, at the build's peak
  std::size_t heap_kept = 0;   // bytes still held by the items afterwards
  long rss_peak_kib = 0;       // resident set above the start, at its peak
  std::size_t path_bytes = 0;  // characters of the items' paths
  std::size_t items = 0;
};

// Writes each entry to the null device as the console shows it, the time
// stamp, the message and a line break, straight from the message instead of
// first copying it into a formatting buffer.
class DirectSink : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 public:
  DirectSink() : _fd(open("/dev/null", O_WRONLY | O_CLOEXEC)) {}
  ~DirectSink() override { close(_fd); }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const time_t seconds = spdlog::log_clock::to_time_t(msg.time);
    tm local{};
    localtime_r(&seconds, &local);
    char stamp[16];
    const std::size_t length = std::strftime(stamp, sizeof stamp, "[%H:%M:%S] ", &local);
    iovec parts[3] = {{stamp, length},
                      {const_cast<char*>(msg.payload.data()), msg.payload.size()},
                      {const_cast<char*>("\n"), 1}};
    if (writev(_fd, parts, 3) < 0) std::perror("writev");
  }
  void flush_() override {}

 private:
  int _fd;
};

enum class SinkKind { DIRECT, FORMATTING };

// The general log writes to the null device, either through the sink above
// or through spdlog's own file sink, which formats each entry into a buffer
// first, as its console sink does.
void log_to_null_device(SinkKind kind) {
  spdlog::sink_ptr sink;
  if (kind == SinkKind::DIRECT) {
    sink = std::make_shared<DirectSink>();
  } else {
    sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>("/dev/null");
  }
  auto& log = corvane::general_log();
  log.sinks().assign(1, sink);
  log.set_pattern(corvane::LOG_PATTERN);
  log.set_level(spdlog::level::info);
}

// One build in a fresh child process, so that neither the peak resident
// set nor the allocator's free lists carry anything of earlier runs.
MemoryFigures measure_memory(const corvane::PlaylistOptions& options,
                             const corvane::SourceSettings& entry, SinkKind sink) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::perror("pipe"), std::exit(1);
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    log_to_null_device(sink);
    MemoryFigures figures;
    corvane::Playlist playlist(corvane::system_clock(), options, {entry});
    const long rss_start = rss_kib();
    const std::size_t start = g_live.load();
    g_peak = start;
    playlist.build();
    figures.heap_peak = g_peak.load() - start;
    figures.heap_kept = g_live.load() - start;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    figures.rss_peak_kib = usage.ru_maxrss - rss_start;
    for (const auto& item : playlist.get_items()) figures.path_bytes += item.path.size();
    figures.items = playlist.get_items().size();
    if (write(pipe_fds[1], &figures, sizeof figures) != sizeof figures) _exit(1);
    _exit(0);
  }
  close(pipe_fds[1]);
  MemoryFigures figures;
  if (read(pipe_fds[0], &figures, sizeof figures) != sizeof figures) {
    std::fprintf(stderr, "memory run failed\n");
    std::exit(1);
  }
  close(pipe_fds[0]);
  waitpid(child, nullptr, 0);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;

  std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
  const std::string root = mkdtemp(pattern.data());
  const std::string folder = root + "/media";
  fs::create_directory(folder);
  const auto today = corvane::system_clock().local_now().date;
  for (int i = 0; i < files; ++i) {
    const std::string path = folder + "/" + file_name(i, today);
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) std::perror(path.c_str()), std::exit(1);
    close(fd);
  }
  log_to_null_device(SinkKind::DIRECT);

  corvane::PlaylistOptions options;
  options.name = "PRIMARY";
  options.allowed_extensions = {".mp4", ".avi", ".mov", ".mkv", ".webm", ".png", ".jpg", ".xspf"};
  const corvane::SourceSettings entry{.path = folder};
  // Memory first, while this process has allocated next to nothing that a
  // child could reuse.
  const MemoryFigures memory = measure_memory(options, entry, SinkKind::DIRECT);
  const MemoryFigures formatted = measure_memory(options, entry, SinkKind::FORMATTING);

  corvane::Playlist playlist(corvane::system_clock(), options, {entry});

  // Warm the folder's entries into the cache for both contestants.
  list_and_sort(folder);
  playlist.build();

  std::vector<double> floor_ms, build_ms;
  std::size_t listed = 0;
  for (int run = 0; run < runs; ++run) {
    auto t0 = Clock::now();
    listed = list_and_sort(folder);
    auto t1 = Clock::now();
    playlist.build();
    auto t2 = Clock::now();
    floor_ms.push_back(milliseconds(t1 - t0));
    build_ms.push_back(milliseconds(t2 - t1));
  }
  fs::remove_all(root);

  const double floor = median(floor_ms);
  const double build = median(build_ms);
  const double path_bytes = static_cast<double>(memory.path_bytes);
  std::printf("files in folder:          %d (%zu entries listed by the floor)\n", files, listed);
  std::printf("items built:              %zu, mean path %.1f bytes\n", memory.items,
              path_bytes / static_cast<double>(memory.items));
  std::printf("floor (list + sort):      %.2f ms (median of %d)\n", floor, runs);
  std::printf("build:                    %.2f ms (median of %d)\n", build, runs);
  std::printf("build / floor:            %.2f (target <= 1.5)\n", build / floor);
  std::printf("total path bytes:         %zu\n", memory.path_bytes);
  std::printf("heap peak during build:   %zu bytes = %.2f x path bytes (target <= 3)\n",
              memory.heap_peak, static_cast<double>(memory.heap_peak) / path_bytes);
  std::printf("heap kept by the items:   %zu bytes = %.2f x path bytes\n", memory.heap_kept,
              static_cast<double>(memory.heap_kept) / path_bytes);
  std::printf("peak RSS growth (build):  %ld KiB = %.2f x path bytes\n", memory.rss_peak_kib,
              static_cast<double>(memory.rss_peak_kib) * 1024.0 / path_bytes);
  std::printf("with spdlog's formatting file sink instead:\n");
  std::printf("  heap peak during build: %zu bytes = %.2f x path bytes\n", formatted.heap_peak,
              static_cast<double>(formatted.heap_peak) / path_bytes);
  std::printf("  peak RSS growth:        %ld KiB = %.2f x path bytes\n", formatted.rss_peak_kib,
              static_cast<double>(formatted.rss_peak_kib) * 1024.0 / path_bytes);
  return 0;
}
