#ifndef CORVANE_CLOCK_CLOCK_H_
#define CORVANE_CLOCK_CLOCK_H_

#include <chrono>

namespace corvane {

// A moment as the local wall clock shows it.
struct LocalTime {
  std::chrono::year_month_day date;
  std::chrono::microseconds time_of_day;  // since local midnight
};

// The program's one view of the time of day and the date. Everything that
// depends on the wall clock (playing-time windows, dated file names, daily
// jobs) reads it through this interface, so tests can set the time by hand.
class Clock {
 public:
  virtual ~Clock() = default;

  // The current instant.
  virtual std::chrono::system_clock::time_point now() const = 0;

  // What the local wall clock shows at instant `t`, daylight-saving time
  // included.
  virtual LocalTime to_local(std::chrono::system_clock::time_point t) const = 0;

  LocalTime local_now() const { return to_local(now()); }

  // Time that only runs forward, at the pace of real time, whatever is done
  // to the wall clock: for periods, and for telling a step of the wall
  // clock (NTP, a person setting the date) from time passing.
  virtual std::chrono::steady_clock::time_point steady_now() const = 0;
};

// The system's clock and time zone.
const Clock& system_clock();

}  // namespace corvane

#endif  // CORVANE_CLOCK_CLOCK_H_
