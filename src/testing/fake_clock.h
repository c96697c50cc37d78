#ifndef CORVANE_TESTING_FAKE_CLOCK_H_
#define CORVANE_TESTING_FAKE_CLOCK_H_

#include <chrono>
#include <functional>

#include "clock/clock.h"

namespace corvane::testing {

// A clock that tests set by hand. Local time is the instant plus an offset
// that may depend on the instant, which is enough to model a zone with
// daylight-saving changes. Setting the instant forward (set, set_local,
// advance) counts as time passing: the steady time moves along. step()
// moves the wall clock alone, as NTP or a person setting the date does.
class FakeClock : public Clock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  using OffsetRule = std::function<std::chrono::seconds(TimePoint)>;

  FakeClock() = default;

  // Sets the instant so that the local clock (with a zero offset) shows
  // the given date and time of day.
  void set_local(std::chrono::year_month_day date, std::chrono::microseconds time_of_day);
  void set(TimePoint t);
  void advance(std::chrono::microseconds d) { set(_now + d); }
  // Moves the wall clock by `d` (either way) while no time passes.
  void step(std::chrono::microseconds d) { _now += d; }
  void set_offset_rule(OffsetRule rule) { _offset = std::move(rule); }

  TimePoint now() const override { return _now; }
  LocalTime to_local(TimePoint t) const override;
  std::chrono::steady_clock::time_point steady_now() const override { return _steady; }

 private:
  TimePoint _now{};
  std::chrono::steady_clock::time_point _steady{};
  OffsetRule _offset = [](TimePoint) { return std::chrono::seconds(0); };
};

// The offset rule of Central European Time: UTC+1, and UTC+2 from 01:00 UTC
// on the last Sunday of March to 01:00 UTC on the last Sunday of October.
FakeClock::OffsetRule central_european_time();

// Shorthand for a time of day in tests: at(12, 0, 30) is 12:00:30.
std::chrono::microseconds at(int hour, int minute, int second = 0, int micros = 0);

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_FAKE_CLOCK_H_
