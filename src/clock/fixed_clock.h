#ifndef CORVANE_CLOCK_FIXED_CLOCK_H_
#define CORVANE_CLOCK_FIXED_CLOCK_H_

#include <chrono>
#include <string_view>

#include "clock/clock.h"

namespace corvane {

// A clock that stands still at one instant and shows instants in the local
// time of another clock, `zone` (the system's clock and zone in the
// program). A preview builds the playlists through it, so that windows,
// dated files and the timetable see the moment asked for. Keeps a reference
// to `zone`, which must outlive it.
class FixedClock : public Clock {
 public:
  FixedClock(const Clock& zone, std::chrono::system_clock::time_point at) : _zone(zone), _at(at) {}

  std::chrono::system_clock::time_point now() const override { return _at; }
  LocalTime to_local(std::chrono::system_clock::time_point t) const override {
    return _zone.to_local(t);
  }
  std::chrono::steady_clock::time_point steady_now() const override { return _zone.steady_now(); }

 private:
  const Clock& _zone;
  std::chrono::system_clock::time_point _at;
};

// The instant at which `zone`'s local clock shows `text`, a local date and
// time "YYYY-MM-DD HH:MM" (a four-digit year from 0001, two-digit month and
// day, one blank, a clock time as the settings write it). Where
// daylight-saving time repeats the reading, the first of the two instants.
//
// Fails with ValueError naming `text` and showing the expected form when
// `text` has another form or names no date or no time of day:
//   Invalid --preview time "<text>": give a local date and time as
//   YYYY-MM-DD HH:MM, such as 2026-12-24 14:00.
// and when daylight-saving time skips the reading:
//   Invalid --preview time "<text>": the local clock skips it
//   (daylight-saving time); give a local date and time as YYYY-MM-DD HH:MM,
//   such as 2026-12-24 14:00.
std::chrono::system_clock::time_point parse_preview_time(std::string_view text, const Clock& zone);

}  // namespace corvane

#endif  // CORVANE_CLOCK_FIXED_CLOCK_H_
