#include "station/wiring.h"

#include <boost/asio/this_coro.hpp>
#include <memory>
#include <optional>
#include <vector>

#include "loop/task_group.h"
#include "schedule/job_pump.h"
#include "screen/screen_commands.h"
#include "station/player_loop.h"
#include "station/screen_switch.h"
#include "station/station.h"
#include "station/watch.h"
#include "vlc/launcher.h"
#include "watchers/source_file_filter.h"

namespace corvane {

namespace {

// What the run's tasks use. The tasks keep it alive: when the run ends at a
// failure, the tasks that are still waiting are abandoned with the loop and
// must not outlive what they refer to.
struct Run {
  Run(const Config& config, const Clock& clock, RunEvents& events, asio::any_io_executor executor,
      std::unique_ptr<VLCLauncher> vlc)
      : launcher(std::move(vlc)), station(config, clock, events, executor) {
    if (config.screen.any()) {
      commands.emplace(executor, config.debug);
      screen.emplace(executor, config.screen, *commands);
    }
  }

  std::unique_ptr<VLCLauncher> launcher;
  Station station;
  // With commands for the screen only.
  std::optional<ProcessCommands> commands;
  std::optional<ScreenSwitch> screen;
};

asio::awaitable<void> holding([[maybe_unused]] std::shared_ptr<Run> run,
                              asio::awaitable<void> task) {
  co_await std::move(task);
}

asio::awaitable<std::unique_ptr<VLCLauncher>> launch_vlc(const Config& config) {
  auto launcher = std::make_unique<VLCLauncher>(config.vlc, config.debug);
  co_await launcher->launch();
  co_return launcher;
}

PlayerSettings player_settings(const Config& config) {
  return {.playlist_extensions = config.playlist_extensions,
          .image_play_duration = config.image_play_duration};
}

// The exit watch, the job pump, the sinks' duties, the rebuilds, the screen's
// switch when there are commands for it, the player loop, and a watch per
// source folder.
std::vector<asio::awaitable<void>> tasks_of(const std::shared_ptr<Run>& run, const Config& config,
                                            RunEvents& events) {
  Station& s = run->station;
  std::vector<asio::awaitable<void>> tasks;
  tasks.push_back(holding(run, run->launcher->watch_exit()));
  tasks.push_back(holding(run, schedule_coro(s.scheduler())));
  tasks.push_back(holding(run, events.run()));
  tasks.push_back(holding(run, s.rebuild_coro()));
  ScreenSwitch* screen = run->screen ? &*run->screen : nullptr;
  if (screen != nullptr) tasks.push_back(holding(run, screen->run()));
  tasks.push_back(holding(run, player_coro(
                                   s.player(), s.rebuild_events_queue(), s.periodic_items_queue(),
                                   player_settings(config), s.player_events(), steady_timers(),
                                   [&s] { s.rebuild_for(RebuildReason::CHANGE); }, screen)));
  for (const SourceEntry& entry : config.sources) {
    tasks.push_back(holding(
        run, watch_coro(settings_of(entry).path, SourceFileFilter(config.allowed_extensions),
                        [&s] { s.rebuild_for(RebuildReason::CHANGE); })));
  }
  return tasks;
}

asio::awaitable<void> run_station(const Config& config, const Clock& clock, RunEvents& events) {
  std::unique_ptr<VLCLauncher> launcher = co_await launch_vlc(config);
  // The station's rebuild jobs exist from here on, before the first build.
  auto run = std::make_shared<Run>(config, clock, events, co_await asio::this_coro::executor,
                                   std::move(launcher));
  co_await run->station.first_build();
  co_await run_until_first_failure(tasks_of(run, config, events));
}

}  // namespace

asio::awaitable<void> main_coro(const Config& config, const Clock& clock, RunEvents& events) {
  // A stop destroys the run instead, so only a failure is caught here; a
  // run whose tasks all ended by themselves returns as it is.
  try {
    co_await run_station(config, clock, events);
  } catch (...) {
    events.run_failed();
    throw;
  }
}

}  // namespace corvane
