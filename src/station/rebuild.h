#ifndef CORVANE_STATION_REBUILD_H_
#define CORVANE_STATION_REBUILD_H_

#include <cstddef>
#include <string>

#include "loop/queue.h"
#include "playlist/playlist.h"
#include "schedule/scheduler.h"

namespace corvane {

// The tag of the advert jobs of the advert source at `source_index` (its
// place among the sources of "ADS"); every rebuild replaces them.
std::string advert_tag(std::size_t source_index);

// The one procedure that decides what plays. Bound to the three playlists,
// the two queues and the job scheduler, which all outlive it.
//
// A call empties both queues and removes the advert jobs, builds "PRIMARY"
// and "SPECIAL" (and "ADS" while "SPECIAL" is empty), makes one advert job
// per advert item while "PRIMARY" has items (every `advert_period` of its
// source, which the settings keep from 1 to MAX_ADVERT_PERIOD minutes), and
// queues the chosen playlist. It never waits. A failed build goes to the
// caller, with the queues already emptied and the advert jobs removed.
//
// Rebuilds may come more often than an advert period (a folder that keeps
// changing, window edges), so an advert source that has jobs before and
// after a rebuild keeps its place in time: its new jobs fall due when the
// old ones would have, and its items that fell due and wait to be played
// are queued again when the new build still holds them. A source that
// gets jobs anew starts its period; one that gets none drops its time.
class Rebuild {
 public:
  Rebuild(Playlist& primary_playlist, Playlist& special_playlist, Playlist& adverts_playlist,
          Queue<Playlist*>& rebuild_events_queue, Queue<PlaylistItem>& periodic_items_queue,
          JobScheduler& scheduler);

  void operator()();

 private:
  void _schedule_adverts(const std::vector<std::optional<JobScheduler::SteadyPoint>>& kept);
  std::size_t _advert_source_index(const Source* source) const;

  Playlist& _primary_playlist;
  Playlist& _special_playlist;
  Playlist& _adverts_playlist;
  Queue<Playlist*>& _rebuild_events_queue;
  Queue<PlaylistItem>& _periodic_items_queue;
  JobScheduler& _scheduler;
};

// The body of one advert job: puts `item` at the end of the queue.
void enqueue(Queue<PlaylistItem>& periodic_items_queue, const PlaylistItem& item);

}  // namespace corvane

#endif  // CORVANE_STATION_REBUILD_H_
