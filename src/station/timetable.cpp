/*
 * Merges the playlists' rebuild schedules into one list without repeats, and words such a list as
 * a line of text.
 */
#include "station/timetable.h"

#include <fmt/format.h>

#include <algorithm>

#include "clock/clock_time.h"

namespace corvane {

std::vector<std::chrono::minutes> rebuild_timetable(const Playlists& playlists) {
  std::vector<std::chrono::minutes> times{std::chrono::minutes(0)};
  for (const Playlist* p :
       {playlists.primary.get(), playlists.special.get(), playlists.adverts.get()}) {
    for (auto t : p->get_rebuild_schedule()) {
      // Keeps first-seen order: 08:00, 12:00 and then 08:00, 10:00 give 00:00, 08:00, 12:00,
      // 10:00.
      if (std::find(times.begin(), times.end(), t) == times.end()) times.push_back(t);
    }
  }
  return times;
}

std::string timetable_line(std::vector<std::chrono::minutes> times) {
  // Sorts the by-value copy, so the caller's list keeps its order.
  std::sort(times.begin(), times.end());
  std::vector<std::string> texts;
  for (auto t : times) texts.push_back(format_clock_time(t));
  return fmt::format("Rebuilds will run at: {}.", fmt::join(texts, ", "));
}

}  // namespace corvane
