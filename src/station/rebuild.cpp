/*
 * Rebuilds what plays and the advert jobs while carrying over the timing of the adverts. A call
 * first takes the waiting adverts and the due time of each advert source out of the queue and the
 * scheduler, then builds, and gives back what still applies. Whatever was taken out is dropped if
 * the build throws or chooses no adverts. The jobs only put items in the periodic queue, so
 * emptying it withdraws adverts that fell due.
 */
#include "station/rebuild.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "log/escape.h"
#include "log/log.h"
#include "station/choice.h"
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

std::string advert_tag(std::size_t source_index) { return fmt::format("ads {}", source_index); }

namespace {

// Keeps the queue's order, so adverts put back later are still in the order in which they fell
// due.
std::vector<PlaylistItem> take_all(Queue<PlaylistItem>& queue) {
  std::vector<PlaylistItem> items;
  while (auto item = queue.get_nowait()) items.push_back(std::move(*item));
  return items;
}

bool holds(const std::vector<PlaylistItem>& items, const PlaylistItem& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

void Rebuild::operator()() {
  _rebuild_events_queue.clear();
  const std::vector<PlaylistItem> waiting = take_all(_periodic_items_queue);
  // Each advert source's next due time, read before its jobs go.
  const std::size_t sources = _adverts_playlist.get_sources().size();
  std::vector<std::optional<JobScheduler::SteadyPoint>> kept(sources);
  for (std::size_t i = 0; i < sources; ++i) {
    // The jobs of a source share one tag, so one time per source brings them all back in step.
    // With a period of 15 minutes and a rebuild at minute 14, the kept time is minute 15; without
    // it the next run would be at minute 29.
    kept[i] = _scheduler.next_due(advert_tag(i));
    _scheduler.clear(advert_tag(i));
  }

  const Choice choice = build_and_choose(_primary_playlist, _special_playlist, _adverts_playlist);
  if (choice.adverts) {
    _schedule_adverts(kept);
    // What fell due is still owed, as long as its source keeps advertising
    // it; a source that had no jobs before had nothing waiting.
    for (const PlaylistItem& item : waiting) {
      if (holds(_adverts_playlist.get_items(), item)) enqueue(_periodic_items_queue, item);
    }
  }
  // Put even when the same playlist is chosen again, since its items may have changed.
  _rebuild_events_queue.put_nowait(choice.playing);
}

std::size_t Rebuild::_advert_source_index(const Source* source) const {
  const auto& sources = _adverts_playlist.get_sources();
  const auto found = std::find_if(sources.begin(), sources.end(),
                                  [&](const auto& s) { return s.get() == source; });
  // A source that is not found gives the number of sources, so callers must check the result
  // before indexing.
  return static_cast<std::size_t>(found - sources.begin());
}

void Rebuild::_schedule_adverts(const std::vector<std::optional<JobScheduler::SteadyPoint>>& kept) {
  for (const PlaylistItem& item : _adverts_playlist.get_items()) {
    logger().info(fmt::format("Scheduling {} to run {}.", escape_control(item.path),
                              every_minutes_text(item.source->play_every_minutes)));
    const std::size_t index = _advert_source_index(item.source.get());
    // The job captures its own copy of the item, as it runs long after this loop.
    _scheduler.every_minutes(
        static_cast<int>(item.source->advert_period.count()),
        [this, item] { enqueue(_periodic_items_queue, item); }, advert_tag(index),
        index < kept.size() ? kept[index] : std::nullopt);
  }
}

void enqueue(Queue<PlaylistItem>& periodic_items_queue, const PlaylistItem& item) {
  periodic_items_queue.put_nowait(item);
}

}  // namespace corvane
