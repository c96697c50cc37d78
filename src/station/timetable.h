#ifndef CORVANE_STATION_TIMETABLE_H_
#define CORVANE_STATION_TIMETABLE_H_

#include <chrono>
#include <string>
#include <vector>

#include "station/playlists.h"

namespace corvane {

// The times of day of the daily rebuilds: midnight first, then every start
// and end of a playing-time window of "PRIMARY", "SPECIAL" and "ADS" in that
// order, each time once.
std::vector<std::chrono::minutes> rebuild_timetable(const Playlists& playlists);

// "Rebuilds will run at: 00:00, 08:00." with `times` sorted.
std::string timetable_line(std::vector<std::chrono::minutes> times);

}  // namespace corvane

#endif  // CORVANE_STATION_TIMETABLE_H_
