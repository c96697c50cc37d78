#include "corvane/corvane.h"

#include <fmt/format.h>

#include <algorithm>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <memory>
#include <string>
#include <vector>

#include "log/log.h"
#include "corvane/player.h"
#include "corvane/queue.h"
#include "corvane/rebuild.h"
#include "corvane/task_group.h"
#include "corvane/watch.h"
#include "playlist/playlist.h"
#include "vlc/client.h"
#include "vlc/launcher.h"
#include "watchers/watchers.h"

namespace corvane {

namespace {

std::vector<std::string> texts_of(const Value& list) {
  std::vector<std::string> out;
  for (const Value& v : list.as_list()) out.push_back(v.as_text());
  return out;
}

bool is_set(const Value& entry, const char* key) {
  const Value* v = entry.find(key);
  return v != nullptr && v->truthy();
}

std::string clock_text(std::chrono::minutes t) {
  return fmt::format("{:02}:{:02}", t.count() / 60, t.count() % 60);
}

// Everything main_coro makes and its tasks use. The tasks keep it alive:
// when the run ends at a failure, the tasks that are still waiting are
// abandoned with the loop and must not outlive what they refer to.
struct System {
  System(const Config& config, const Clock& clock, asio::any_io_executor ex)
      : launcher(config.VLC, config.DEBUG.truthy()),
        scheduler(clock),
        rebuild_events_queue(ex),
        periodic_items_queue(ex) {}

  VLCLauncher launcher;
  std::unique_ptr<VLCHTTPClient> player;
  std::unique_ptr<Playlist> primary_playlist;
  std::unique_ptr<Playlist> special_playlist;
  std::unique_ptr<Playlist> adverts_playlist;
  JobScheduler scheduler;
  Queue<Playlist*> rebuild_events_queue;
  Queue<PlaylistItem> periodic_items_queue;
  std::unique_ptr<Rebuild> rebuild;
};

asio::awaitable<void> holding([[maybe_unused]] std::shared_ptr<System> system,
                              asio::awaitable<void> task) {
  co_await std::move(task);
}

void make_playlists(System& s, const Config& config, const Clock& clock) {
  Playlist::Options defaults;
  defaults.allowed_extensions = texts_of(config.MEDIA_EXTENSIONS);
  for (auto& ext : texts_of(config.PLAYLIST_EXTENSIONS)) defaults.allowed_extensions.push_back(ext);
  defaults.filename_with_a_date_pattern = config.FILENAME_WITH_A_DATE_PATTERN.as_text();

  Playlist::Options primary = defaults;
  primary.name = "PRIMARY";
  primary.ignore_playing_time_if_empty = config.IGNORE_PLAYING_TIME_IF_PLAYLIST_IS_EMPTY.truthy();
  Playlist::Options special = defaults;
  special.name = "SPECIAL";
  Playlist::Options adverts = defaults;
  adverts.name = "ADS";
  adverts.source_mixing_function = "chain";

  s.primary_playlist = std::make_unique<Playlist>(clock, primary);
  s.special_playlist = std::make_unique<Playlist>(clock, special);
  s.adverts_playlist = std::make_unique<Playlist>(clock, adverts);

  for (const Value& entry : config.SOURCES.as_list()) {
    if (is_set(entry, "play_every_minutes")) {
      s.adverts_playlist->add_source(entry);
    } else if (is_set(entry, "special")) {
      s.special_playlist->add_source(entry);
    } else {
      s.primary_playlist->add_source(entry);
    }
  }
}

// "00:00" first, then every window edge of the playlists, without repeats.
std::vector<std::string> make_rebuild_schedule(const System& s) {
  std::vector<std::string> schedule{"00:00"};
  for (const Playlist* p : {s.primary_playlist.get(), s.special_playlist.get(),
                            s.adverts_playlist.get()}) {
    for (auto t : p->get_rebuild_schedule()) {
      auto text = clock_text(t);
      if (std::find(schedule.begin(), schedule.end(), text) == schedule.end()) {
        schedule.push_back(text);
      }
    }
  }
  return schedule;
}

}  // namespace

asio::awaitable<void> main_coro(const Config& config, const Clock& clock) {
  auto ex = co_await asio::this_coro::executor;
  auto system = std::make_shared<System>(config, clock, ex);
  System& s = *system;

  co_await s.launcher.launch();
  s.player = std::make_unique<VLCHTTPClient>(config.VLC);
  make_playlists(s, config, clock);

  s.rebuild = std::make_unique<Rebuild>(*s.primary_playlist, *s.special_playlist,
                                        *s.adverts_playlist, s.rebuild_events_queue,
                                        s.periodic_items_queue, s.scheduler);
  Rebuild& rebuild = *s.rebuild;
  rebuild();

  auto rebuild_schedule = make_rebuild_schedule(s);
  for (const auto& time : rebuild_schedule) {
    s.scheduler.every_day_at(time, [&rebuild] { rebuild(); });
  }
  auto sorted = rebuild_schedule;
  std::sort(sorted.begin(), sorted.end());
  logger().info(fmt::format("Rebuilds will run at: {}.", fmt::join(sorted, ", ")));

  CorvaneSourceWatcher::allowed_extensions = texts_of(config.MEDIA_EXTENSIONS);
  for (auto& ext : texts_of(config.PLAYLIST_EXTENSIONS)) {
    CorvaneSourceWatcher::allowed_extensions.push_back(ext);
  }

  PlayerSettings settings;
  settings.playlist_extensions = texts_of(config.PLAYLIST_EXTENSIONS);
  settings.image_play_duration = config.IMAGE_PLAY_DURATION.is_int()
                                     ? static_cast<double>(config.IMAGE_PLAY_DURATION.as_int())
                                     : config.IMAGE_PLAY_DURATION.as_float();

  std::vector<asio::awaitable<void>> tasks;
  tasks.push_back(holding(system, s.launcher.watch_exit()));
  tasks.push_back(holding(system, schedule_coro(s.scheduler)));
  tasks.push_back(holding(system, player_coro(*s.player, s.rebuild_events_queue,
                                              s.periodic_items_queue, settings)));
  for (const Value& entry : config.SOURCES.as_list()) {
    tasks.push_back(holding(system, watch_coro(entry.find("path")->str(), [&rebuild] { rebuild(); })));
  }
  co_await run_until_first_failure(std::move(tasks));
}

asio::awaitable<void> main_coro() { co_await main_coro(config(), system_clock()); }

asio::awaitable<void> schedule_coro(JobScheduler& scheduler) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    scheduler.run_pending();
    timer.expires_after(std::chrono::seconds(1));
    co_await timer.async_wait(asio::use_awaitable);
  }
}

}  // namespace corvane
