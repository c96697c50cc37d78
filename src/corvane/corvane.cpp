#include "corvane/corvane.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>
#include <string>
#include <vector>

#include "corvane/player.h"
#include "corvane/queue.h"
#include "corvane/rebuild.h"
#include "corvane/task_group.h"
#include "corvane/watch.h"
#include "log/log.h"
#include "loop/asio.h"
#include "playlist/playlist.h"
#include "utils/clock_time.h"
#include "vlc/client.h"
#include "vlc/launcher.h"
#include "watchers/watchers.h"

namespace corvane {

namespace {

// Everything main_coro makes and its tasks use. The tasks keep it alive:
// when the run ends at a failure, the tasks that are still waiting are
// abandoned with the loop and must not outlive what they refer to.
struct System {
  System(const Config& config, const Clock& clock, asio::any_io_executor ex)
      : launcher(config.vlc, config.debug),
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

Playlist& playlist_for(System& s, SourceKind kind) {
  switch (kind) {
    case SourceKind::kAdvert:
      return *s.adverts_playlist;
    case SourceKind::kSpecial:
      return *s.special_playlist;
    case SourceKind::kRegular:
      break;
  }
  return *s.primary_playlist;
}

// Makes the three playlists and routes each source entry to one. An entry
// whose values could not be read fails here, at its turn; the warnings of
// the values that were normalised are logged here, once per run.
void make_playlists(System& s, const Config& config, const Clock& clock) {
  Playlist::Options defaults;
  defaults.allowed_extensions = config.allowed_extensions;
  defaults.filename_with_a_date_pattern = config.filename_with_a_date_pattern;

  Playlist::Options primary = defaults;
  primary.name = "PRIMARY";
  primary.ignore_playing_time_if_empty = config.ignore_playing_time_if_playlist_is_empty;
  Playlist::Options special = defaults;
  special.name = "SPECIAL";
  Playlist::Options adverts = defaults;
  adverts.name = "ADS";
  adverts.source_mixing_function = SourceMixing::kChain;

  s.primary_playlist = std::make_unique<Playlist>(clock, primary);
  s.special_playlist = std::make_unique<Playlist>(clock, special);
  s.adverts_playlist = std::make_unique<Playlist>(clock, adverts);

  for (const SourceEntry& entry : config.sources) {
    const SourceSettings& settings = settings_of(entry);
    for (const auto& warning : entry.warnings) logger().warn(warning);
    playlist_for(s, settings.kind).add_source(settings);
  }
}

// Midnight first, then every window edge of the playlists, without repeats.
std::vector<std::chrono::minutes> make_rebuild_schedule(const System& s) {
  std::vector<std::chrono::minutes> schedule{std::chrono::minutes(0)};
  for (const Playlist* p :
       {s.primary_playlist.get(), s.special_playlist.get(), s.adverts_playlist.get()}) {
    for (auto t : p->get_rebuild_schedule()) {
      if (std::find(schedule.begin(), schedule.end(), t) == schedule.end()) {
        schedule.push_back(t);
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
  s.player = std::make_unique<VLCHTTPClient>(config.vlc);
  make_playlists(s, config, clock);

  s.rebuild =
      std::make_unique<Rebuild>(*s.primary_playlist, *s.special_playlist, *s.adverts_playlist,
                                s.rebuild_events_queue, s.periodic_items_queue, s.scheduler);
  Rebuild& rebuild = *s.rebuild;
  rebuild();

  auto rebuild_schedule = make_rebuild_schedule(s);
  for (const auto& time : rebuild_schedule) {
    s.scheduler.every_day_at(time, [&rebuild] { rebuild(); });
  }
  auto sorted = rebuild_schedule;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> texts;
  for (auto t : sorted) texts.push_back(format_clock_time(t));
  logger().info(fmt::format("Rebuilds will run at: {}.", fmt::join(texts, ", ")));

  PlayerSettings settings;
  settings.playlist_extensions = config.playlist_extensions;
  settings.image_play_duration = config.image_play_duration;

  std::vector<asio::awaitable<void>> tasks;
  tasks.push_back(holding(system, s.launcher.watch_exit()));
  tasks.push_back(holding(system, schedule_coro(s.scheduler)));
  tasks.push_back(holding(
      system, player_coro(*s.player, s.rebuild_events_queue, s.periodic_items_queue, settings)));
  for (const SourceEntry& entry : config.sources) {
    tasks.push_back(holding(
        system, watch_coro(settings_of(entry).path, SourceFileFilter(config.allowed_extensions),
                           [&rebuild] { rebuild(); })));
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
