/*
 * Wires the program's parts together and runs them as coroutines on one executor. main_coro first
 * brings VLC up, then builds the playlists and the Rebuild that works on them, and only then
 * starts the long-running tasks. The two queues in System are the link between those tasks:
 * Rebuild and player_coro are given the same pair. The daily jobs and the folder watches both call
 * the one Rebuild object.
 */
#include "corvane/corvane.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>
#include <vector>

#include "corvane/player.h"
#include "corvane/playlists.h"
#include "corvane/queue.h"
#include "corvane/rebuild.h"
#include "corvane/task_group.h"
#include "corvane/timetable.h"
#include "corvane/watch.h"
#include "log/log.h"
#include "loop/asio.h"
#include "playlist/playlist.h"
#include "vlc/client.h"
#include "vlc/launcher.h"
#include "watchers/watchers.h"

namespace corvane {

namespace {

// Everything main_coro makes and its tasks use. The tasks keep it alive:
// when the run ends at a failure, the tasks that are still waiting are
// abandoned with the loop and must not outlive what they refer to.
struct System {
  // Both queues are bound to the executor that main_coro runs on.
  System(const Config& config, const Clock& clock, asio::any_io_executor ex)
      : launcher(config.vlc, config.debug),
        scheduler(clock),
        rebuild_events_queue(ex),
        periodic_items_queue(ex) {}

  // Members are destroyed from the last to the first, so `rebuild` goes before the playlists,
  // queues and scheduler it was given.
  VLCLauncher launcher;
  std::unique_ptr<VLCHTTPClient> player;
  Playlists playlists;
  JobScheduler scheduler;
  Queue<Playlist*> rebuild_events_queue;
  Queue<PlaylistItem> periodic_items_queue;
  std::unique_ptr<Rebuild> rebuild;
};

// `system` is a by-value parameter, so it lives in this coroutine's frame until the task has ended
// or the frame is destroyed.
asio::awaitable<void> holding([[maybe_unused]] std::shared_ptr<System> system,
                              asio::awaitable<void> task) {
  co_await std::move(task);
}

}  // namespace

asio::awaitable<void> main_coro(const Config& config, const Clock& clock) {
  auto ex = co_await asio::this_coro::executor;
  auto system = std::make_shared<System>(config, clock, ex);
  System& s = *system;

  co_await s.launcher.launch();
  s.player = std::make_unique<VLCHTTPClient>(config.vlc);
  s.playlists = make_playlists(config, clock);

  // The playlists must be in place by now, because their pointers are dereferenced here.
  s.rebuild =
      std::make_unique<Rebuild>(*s.playlists.primary, *s.playlists.special, *s.playlists.adverts,
                                s.rebuild_events_queue, s.periodic_items_queue, s.scheduler);
  Rebuild& rebuild = *s.rebuild;
  rebuild();

  const auto rebuild_schedule = rebuild_timetable(s.playlists);
  for (const auto& time : rebuild_schedule) {
    s.scheduler.every_day_at(time, [&rebuild] { rebuild(); });
  }
  logger().info(timetable_line(rebuild_schedule));

  PlayerSettings settings;
  settings.playlist_extensions = config.playlist_extensions;
  settings.image_play_duration = config.image_play_duration;

  // An awaitable does not start until it is awaited, so no task runs while the list is being
  // filled.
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
    // The second is counted from the end of the jobs, so a slow job delays the next round.
    timer.expires_after(std::chrono::seconds(1));
    co_await timer.async_wait(asio::use_awaitable);
  }
}

}  // namespace corvane
