#ifndef CORVANE_STATION_STATION_H_
#define CORVANE_STATION_STATION_H_

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <vector>

#include "clock/clock.h"
#include "config/config.h"
#include "events/run_events.h"
#include "loop/queue.h"
#include "playlist/playlist.h"
#include "schedule/scheduler.h"
#include "station/playlists.h"
#include "station/rebuild.h"
#include "vlc/client.h"

namespace corvane {

// The running station: what its tasks share. The VLC client, the three
// playlists made from the settings, the two queues between the rebuild and
// the player loop, the job scheduler and the rebuild procedure, and where
// the run reports. `clock` and `events` must outlive it; it stays in one
// place (the tasks refer to its parts).
class Station : private RunEvents {
 public:
  // Makes the parts and schedules the rebuilds: a daily rebuild job at each
  // time of the timetable, and the rebuild that follows a step of the
  // clock. The jobs exist before any build, so that a first build that runs
  // across one of their times still has it due today. An entry whose
  // settings could not be read fails here (see make_playlists).
  Station(const Config& config, const Clock& clock, RunEvents& events,
          asio::any_io_executor executor);
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Asks for a rebuild for `reason`; rebuild_coro makes it. Asks made
  // before that rebuild's folders are listed are served by it (reported
  // with the first one's reason).
  void rebuild_for(RebuildReason reason);

  // Makes the rebuilds asked for, one after another, for ever: lists the
  // folders of the playlists off the event loop's thread (see
  // Playlist::list_folders_ahead), then builds the playlists (see Rebuild)
  // and reports the build. The loop goes on meanwhile, the player with the
  // items of the last build. A failed build ends it, unreported.
  asio::awaitable<void> rebuild_coro();

  // The first build, made at once; from then on a folder that goes away
  // plays as empty (its watch tells). Logs "Rebuilds will run at: ...".
  asio::awaitable<void> first_build();

  // The times of day of the daily rebuilds (see rebuild_timetable).
  const std::vector<std::chrono::minutes>& timetable() const { return _timetable; }

  // Where the player loop reports: the run's events, with the time of the
  // next daily rebuild filled into each item that starts.
  RunEvents& player_events() { return *this; }

  VLCHTTPClient& player() { return _player; }
  JobScheduler& scheduler() { return _scheduler; }
  Queue<Playlist*>& rebuild_events_queue() { return _rebuild_events_queue; }
  Queue<PlaylistItem>& periodic_items_queue() { return _periodic_items_queue; }

 private:
  void schedule_rebuilds();
  asio::awaitable<void> rebuild_now(RebuildReason reason);
  void item_started(const ItemStarted& item) override;
  void idle() override { _events.idle(); }
  void file_missing() override { _events.file_missing(); }
  void pass_started(const PassStarted& pass) override { _events.pass_started(pass); }
  void pass_ended(PassEnd end) override { _events.pass_ended(end); }

  const Clock& _clock;
  RunEvents& _events;
  VLCHTTPClient _player;
  Playlists _playlists;
  std::vector<std::chrono::minutes> _timetable;
  JobScheduler _scheduler;
  Queue<Playlist*> _rebuild_events_queue;
  Queue<PlaylistItem> _periodic_items_queue;
  Rebuild _rebuild;
  Queue<RebuildReason> _rebuild_requests;
};

}  // namespace corvane

#endif  // CORVANE_STATION_STATION_H_
