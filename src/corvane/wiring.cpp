/*
 * Brings the player up, then connects one rebuild to everything that triggers it. The daily jobs
 * and the folder watches call the same Rebuild object, and the two queues are handed to both it
 * and the player loop, which links them. All of this lives in one shared System that each task
 * holds a share of. Setup runs strictly in order, since each step uses objects the earlier ones
 * made, and the tasks start only at the end.
 */
#include "corvane/wiring.h"

#include <boost/asio/this_coro.hpp>
#include <memory>
#include <vector>

#include "corvane/player_loop.h"
#include "corvane/playlists.h"
#include "corvane/rebuild.h"
#include "corvane/timetable.h"
#include "corvane/watch.h"
#include "log/log.h"
#include "loop/queue.h"
#include "loop/task_group.h"
#include "schedule/job_pump.h"
#include "vlc/client.h"
#include "vlc/launcher.h"
#include "watchers/watchers.h"

namespace corvane {

namespace {

// Everything main_coro makes and its tasks use. The tasks keep it alive:
// when the run ends at a failure, the tasks that are still waiting are
// abandoned with the loop and must not outlive what they refer to.
struct System {
  // player and rebuild stay null here; main_coro fills them in once VLC is launched and the
  // playlists exist.
  System(const Config& config, const Clock& clock, asio::any_io_executor ex)
      : launcher(config.vlc, config.debug),
        scheduler(clock),
        rebuild_events_queue(ex),
        periodic_items_queue(ex) {}

  VLCLauncher launcher;
  std::unique_ptr<VLCHTTPClient> player;
  Playlists playlists;
  JobScheduler scheduler;
  Queue<Playlist*> rebuild_events_queue;
  Queue<PlaylistItem> periodic_items_queue;
  // Declared last and so destroyed first, before the playlists, queues and scheduler it was
  // constructed with.
  std::unique_ptr<Rebuild> rebuild;
};

// The shared_ptr is taken by value, so it sits in the coroutine frame and keeps the System alive
// until that frame is destroyed, even if the task never finishes.
asio::awaitable<void> holding([[maybe_unused]] std::shared_ptr<System> system,
                              asio::awaitable<void> task) {
  co_await std::move(task);
}

}  // namespace

asio::awaitable<void> main_coro(const Config& config, const Clock& clock) {
  auto system = std::make_shared<System>(config, clock, co_await asio::this_coro::executor);
  System& s = *system;

  co_await s.launcher.launch();
  s.player = std::make_unique<VLCHTTPClient>(config.vlc);
  s.playlists = make_playlists(config, clock);

  s.rebuild =
      std::make_unique<Rebuild>(*s.playlists.primary, *s.playlists.special, *s.playlists.adverts,
                                s.rebuild_events_queue, s.periodic_items_queue, s.scheduler);
  Rebuild& rebuild = *s.rebuild;
  // Runs before the switch below, so a folder missing at startup is not yet counted as empty.
  rebuild();
  // From here on a folder that goes away plays as empty; its watch tells.
  s.playlists.primary->count_missing_folders_as_empty();
  s.playlists.special->count_missing_folders_as_empty();
  s.playlists.adverts->count_missing_folders_as_empty();

  const auto timetable = rebuild_timetable(s.playlists);
  for (const auto time : timetable) s.scheduler.every_day_at(time, [&rebuild] { rebuild(); });
  logger().info(timetable_line(timetable));

  PlayerSettings settings;
  settings.playlist_extensions = config.playlist_extensions;
  settings.image_play_duration = config.image_play_duration;

  // Asio awaitables are lazy: pushing them starts nothing until the group awaits them. Two sources
  // give five tasks, three fixed ones and two watches.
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

}  // namespace corvane
