#include "station/wiring.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "station/player_loop.h"
#include "station/playlists.h"
#include "station/rebuild.h"
#include "station/timetable.h"
#include "station/watch.h"
#include "log/log.h"
#include "loop/queue.h"
#include "loop/task_group.h"
#include "schedule/job_pump.h"
#include "service/metrics.h"
#include "version/version.h"
#include "vlc/client.h"
#include "vlc/launcher.h"
#include "watchers/source_file_filter.h"

namespace corvane {

namespace {

// Everything main_coro makes and its tasks use. The tasks keep it alive:
// when the run ends at a failure, the tasks that are still waiting are
// abandoned with the loop and must not outlive what they refer to.
struct System {
  System(const Config& config, const Clock& clock, asio::any_io_executor ex,
         const ServiceLink& service)
      : launcher(config.vlc, config.debug),
        notifier(service.notify_socket),
        scheduler(clock),
        rebuild_events_queue(ex),
        periodic_items_queue(ex) {
    if (config.metrics_file) {
      metrics = std::make_unique<Metrics>(clock, VERSION);
      metrics_file = std::make_unique<MetricsFile>(*config.metrics_file);
    }
  }

  // The run is over, at a failure or a stop: the metrics say so last.
  ~System() {
    if (!metrics) return;
    metrics->stopped();
    write_metrics();
  }

  void write_metrics() {
    if (metrics) metrics_file->write(metrics->text());
  }

  VLCLauncher launcher;
  ServiceNotifier notifier;
  std::unique_ptr<VLCHTTPClient> player;
  Playlists playlists;
  JobScheduler scheduler;
  Queue<Playlist*> rebuild_events_queue;
  Queue<PlaylistItem> periodic_items_queue;
  std::unique_ptr<Rebuild> rebuild;
  std::unique_ptr<Metrics> metrics;  // both or none
  std::unique_ptr<MetricsFile> metrics_file;
};

// Builds the playlists and, when metrics are kept, counts the build.
void rebuild_for(System& s, RebuildReason reason) {
  (*s.rebuild)();
  if (!s.metrics) return;
  const Playlists& p = s.playlists;
  const std::map<std::string, std::size_t> sizes = {
      {p.primary->name, p.primary->get_items().size()},
      {p.special->name, p.special->get_items().size()},
      {p.adverts->name, p.adverts->get_items().size()}};
  s.metrics->rebuilt(
      reason, sizes,
      p.primary->skipped_for_date() + p.special->skipped_for_date() + p.adverts->skipped_for_date(),
      p.primary->skipped_for_bad_name() + p.special->skipped_for_bad_name() +
          p.adverts->skipped_for_bad_name());
  s.write_metrics();
}

// Writes the metrics once a minute also when nothing happens, so that a
// collector can tell a quiet run from a dead one by the file's age.
asio::awaitable<void> metrics_coro(System& s) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    timer.expires_after(std::chrono::minutes(1));
    co_await timer.async_wait(asio::use_awaitable);
    s.write_metrics();
  }
}

asio::awaitable<void> holding([[maybe_unused]] std::shared_ptr<System> system,
                              asio::awaitable<void> task) {
  co_await std::move(task);
}

}  // namespace

asio::awaitable<void> main_coro(const Config& config, const Clock& clock, ServiceLink service) {
  auto system =
      std::make_shared<System>(config, clock, co_await asio::this_coro::executor, service);
  System& s = *system;

  co_await s.launcher.launch();
  s.player = std::make_unique<VLCHTTPClient>(config.vlc);
  if (s.metrics) {
    s.player->observe_requests(
        [&s](double seconds, bool ok) { s.metrics->vlc_request(seconds, ok); });
  }
  s.playlists = make_playlists(config, clock);

  s.rebuild =
      std::make_unique<Rebuild>(*s.playlists.primary, *s.playlists.special, *s.playlists.adverts,
                                s.rebuild_events_queue, s.periodic_items_queue, s.scheduler);
  rebuild_for(s, RebuildReason::START);
  // From here on a folder that goes away plays as empty; its watch tells.
  s.playlists.primary->count_missing_folders_as_empty();
  s.playlists.special->count_missing_folders_as_empty();
  s.playlists.adverts->count_missing_folders_as_empty();

  const auto timetable = rebuild_timetable(s.playlists);
  for (const auto time : timetable) {
    s.scheduler.every_day_at(time, [&s] { rebuild_for(s, RebuildReason::TIMETABLE); });
  }
  // After a step the playlists were built for another time of day (or
  // date): build them for the time the clock shows now.
  s.scheduler.on_clock_step([&s] { rebuild_for(s, RebuildReason::CLOCK_STEP); });
  logger().info(timetable_line(timetable));

  PlayerSettings settings;
  settings.playlist_extensions = config.playlist_extensions;
  settings.image_play_duration = config.image_play_duration;
  settings.on_item = [&s, &clock, timetable](const std::string& path, double seconds,
                                             const std::string& playlist) {
    s.notifier.ready();
    s.notifier.status(playing_status(path, seconds, playlist,
                                     next_daily_time(timetable, clock.local_now().time_of_day)));
    if (s.metrics) {
      s.metrics->item_started(playlist);
      s.write_metrics();
    }
  };
  settings.on_missing = [&s] {
    if (s.metrics) s.metrics->file_missing();
  };
  settings.on_idle = [&s] {
    s.notifier.ready();
    s.notifier.status("Waiting for files to play");
  };

  std::vector<asio::awaitable<void>> tasks;
  tasks.push_back(holding(system, s.launcher.watch_exit()));
  tasks.push_back(holding(system, schedule_coro(s.scheduler)));
  if (s.metrics) tasks.push_back(holding(system, metrics_coro(s)));
  if (service.watchdog) {
    tasks.push_back(holding(system, watchdog_coro(s.notifier, *service.watchdog)));
  }
  tasks.push_back(
      holding(system, player_coro(*s.player, s.rebuild_events_queue, s.periodic_items_queue,
                                  settings, [&s] { rebuild_for(s, RebuildReason::CHANGE); })));
  for (const SourceEntry& entry : config.sources) {
    tasks.push_back(holding(
        system, watch_coro(settings_of(entry).path, SourceFileFilter(config.allowed_extensions),
                           [&s] { rebuild_for(s, RebuildReason::CHANGE); })));
  }
  co_await run_until_first_failure(std::move(tasks));
}

asio::awaitable<void> main_coro() {
  co_await main_coro(config(), system_clock(), ServiceLink::from_environment());
}

}  // namespace corvane
