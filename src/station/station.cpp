#include "station/station.h"

#include "log/log.h"
#include "service/notify.h"
#include "station/timetable.h"

namespace corvane {

namespace {

// What a build reports: the items of each playlist, and the files that this
// build left out. The playlists count their skips over all builds, so this
// build's are what the counts grew by since `before`.
PlaylistsBuilt report_of(RebuildReason reason, const Playlists& p, const PlaylistsBuilt& before) {
  PlaylistsBuilt build;
  build.reason = reason;
  for (const Playlist* playlist : {p.primary.get(), p.special.get(), p.adverts.get()}) {
    build.sizes[playlist->name] = playlist->get_items().size();
    build.skipped_for_date += playlist->skipped_for_date();
    build.skipped_for_bad_name += playlist->skipped_for_bad_name();
  }
  build.skipped_for_date -= before.skipped_for_date;
  build.skipped_for_bad_name -= before.skipped_for_bad_name;
  return build;
}

}  // namespace

Station::Station(const Config& config, const Clock& clock, RunEvents& events,
                 asio::any_io_executor executor)
    : _clock(clock),
      _events(events),
      _player(config.vlc, events),
      _playlists(make_playlists(config, clock)),
      _timetable(rebuild_timetable(_playlists)),
      _scheduler(clock),
      _rebuild_events_queue(executor),
      _periodic_items_queue(executor),
      _rebuild(*_playlists.primary, *_playlists.special, *_playlists.adverts, _rebuild_events_queue,
               _periodic_items_queue, _scheduler),
      _rebuild_requests(executor) {
  schedule_rebuilds();
}

void Station::rebuild_for(RebuildReason reason) { _rebuild_requests.put_nowait(reason); }

asio::awaitable<void> Station::rebuild_coro() {
  for (;;) {
    co_await _rebuild_requests.wait();
    const std::optional<RebuildReason> reason = _rebuild_requests.get_nowait();
    if (!reason) continue;
    // Asks made meanwhile come before the listing, which sees what they saw.
    _rebuild_requests.clear();
    co_await rebuild_now(*reason);
  }
}

asio::awaitable<void> Station::rebuild_now(RebuildReason reason) {
  Playlist* const playlists[] = {_playlists.primary.get(), _playlists.special.get(),
                                 _playlists.adverts.get()};
  for (Playlist* playlist : playlists) co_await playlist->list_folders_ahead();
  const PlaylistsBuilt before = report_of(reason, _playlists, {});
  try {
    _rebuild();
  } catch (...) {
    for (Playlist* playlist : playlists) playlist->forget_listings();
    throw;
  }
  for (Playlist* playlist : playlists) playlist->forget_listings();
  _events.built(report_of(reason, _playlists, before));
}

void Station::schedule_rebuilds() {
  for (const auto time : _timetable) {
    _scheduler.every_day_at(time, [this] { rebuild_for(RebuildReason::TIMETABLE); });
  }
  // After a step the playlists were built for another time of day (or
  // date): build them for the time the clock shows now.
  _scheduler.on_clock_step([this] {
    _events.clock_stepped();
    rebuild_for(RebuildReason::CLOCK_STEP);
  });
}

asio::awaitable<void> Station::first_build() {
  co_await rebuild_now(RebuildReason::START);
  _playlists.primary->count_missing_folders_as_empty();
  _playlists.special->count_missing_folders_as_empty();
  _playlists.adverts->count_missing_folders_as_empty();
  // Written after the first build's lines, though the jobs exist before it.
  logger().info(timetable_line(_timetable));
}

void Station::item_started(const ItemStarted& item) {
  ItemStarted told = item;
  told.next_rebuild = next_daily_time(_timetable, _clock.local_now().time_of_day);
  _events.item_started(told);
}

}  // namespace corvane
