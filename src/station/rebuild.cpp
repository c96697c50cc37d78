/*
 * Replaces what is pending with the outcome of a fresh build: clear, build and choose, schedule
 * adverts, queue the playlist. The advert jobs made here later fill the same item queue that the
 * next call empties, so an advert that fell due but was not taken does not survive a rebuild.
 */
#include "station/rebuild.h"

#include <fmt/format.h>

#include "station/choice.h"
#include "log/escape.h"
#include "log/log.h"
#include "text/minutes_text.h"

namespace corvane {

Rebuild::Rebuild(Playlist& primary_playlist, Playlist& special_playlist, Playlist& adverts_playlist,
                 Queue<Playlist*>& rebuild_events_queue, Queue<PlaylistItem>& periodic_items_queue,
                 JobScheduler& scheduler)
    : _primary_playlist(primary_playlist),
      _special_playlist(special_playlist),
      _adverts_playlist(adverts_playlist),
      _rebuild_events_queue(rebuild_events_queue),
      _periodic_items_queue(periodic_items_queue),
      _scheduler(scheduler) {}

void Rebuild::operator()() {
  _rebuild_events_queue.clear();
  _periodic_items_queue.clear();
  _scheduler.clear(ADS_TAG);

  const Choice choice = build_and_choose(_primary_playlist, _special_playlist, _adverts_playlist);
  if (choice.adverts) _schedule_adverts();
  _rebuild_events_queue.put_nowait(choice.playing);
}

void Rebuild::_schedule_adverts() {
  for (const PlaylistItem& item : _adverts_playlist.get_items()) {
    // Shows the period as configured, while the job below runs by `advert_period`, which is
    // bounded and so fits the int.
    logger().info(fmt::format("Scheduling {} to run {}.", escape_control(item.path),
                              every_minutes_text(item.source->play_every_minutes)));
    // The job keeps its own copy of the item but only a pointer to this object, which must stay in
    // place while the job exists.
    _scheduler.every_minutes(
        static_cast<int>(item.source->advert_period.count()),
        [this, item] { enqueue(_periodic_items_queue, item); }, ADS_TAG);
  }
}

void enqueue(Queue<PlaylistItem>& periodic_items_queue, const PlaylistItem& item) {
  periodic_items_queue.put_nowait(item);
}

}  // namespace corvane
