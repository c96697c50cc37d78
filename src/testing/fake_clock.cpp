#include "testing/fake_clock.h"

namespace corvane::testing {

using namespace std::chrono;

void FakeClock::set_local(year_month_day date, microseconds time_of_day) {
  const auto local = sys_days(date).time_since_epoch() + time_of_day;
  TimePoint t(duration_cast<system_clock::duration>(local));
  // Step back by the offset so that to_local shows exactly what was asked
  // for, also for rules that depend on the instant.
  set(t - _offset(t));
}

// Steady time cannot run backwards: setting an earlier instant is a step.
void FakeClock::set(TimePoint t) {
  if (t > _now) _steady += duration_cast<steady_clock::duration>(t - _now);
  _now = t;
}

LocalTime FakeClock::to_local(TimePoint t) const {
  const auto shifted = t + _offset(t);
  const auto day = floor<days>(shifted);
  return LocalTime{year_month_day{sys_days(day)}, duration_cast<microseconds>(shifted - day)};
}

FakeClock::OffsetRule central_european_time() {
  return [](FakeClock::TimePoint t) -> seconds {
    const year y = year_month_day(floor<days>(t)).year();
    const auto last_sunday = [&](month m) {
      return sys_days(year_month_weekday_last(y, m, weekday_last(Sunday))) + hours(1);
    };
    const bool summer = t >= last_sunday(March) && t < last_sunday(October);
    return summer ? hours(2) : hours(1);
  };
}

microseconds at(int hour, int minute, int second, int micros) {
  return hours(hour) + minutes(minute) + seconds(second) + microseconds(micros);
}

}  // namespace corvane::testing
