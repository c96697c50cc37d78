#include "clock/local_instant.h"

#include <algorithm>
#include <optional>

namespace corvane {

using namespace std::chrono;

namespace {

using TimePoint = system_clock::time_point;
using Duration = system_clock::duration;

// What the local clock shows at `t`, as a count since the calendar's epoch,
// so that readings compare and subtract like instants.
Duration reading(const Clock& clock, TimePoint t) {
  const LocalTime local = clock.to_local(t);
  return duration_cast<Duration>(sys_days(local.date).time_since_epoch() + local.time_of_day);
}

}  // namespace

TimePoint first_instant_showing(const Clock& clock, year_month_day date, minutes time_of_day,
                                TimePoint not_before) {
  const Duration wanted = duration_cast<Duration>(sys_days(date).time_since_epoch() + time_of_day);
  if (reading(clock, not_before) >= wanted) return not_before;
  const TimePoint naive(wanted);

  // The offsets in force around the reading. A reading that exists is hit
  // exactly by the instant `wanted - offset` for one of them; in a repeated
  // hour two of them hit it, and the earliest hit from `not_before` on is
  // the one sought.
  Duration offsets[3];
  const TimePoint probes[3] = {naive - hours(48), naive, naive + hours(48)};
  for (int i = 0; i < 3; ++i) offsets[i] = reading(clock, probes[i]) - probes[i].time_since_epoch();

  std::optional<TimePoint> first;
  for (const Duration offset : offsets) {
    const TimePoint t = naive - offset;
    if (t >= not_before && reading(clock, t) == wanted && (!first || t < *first)) first = t;
  }
  if (first) return *first;

  // The reading is skipped: the clock jumps over it. The first instant that
  // shows it or later is the jump, which lies between the two candidates;
  // the reading only rises across that short span, so bisect.
  const auto [low_offset, high_offset] = std::minmax({offsets[0], offsets[1], offsets[2]});
  TimePoint before = std::max(naive - high_offset, not_before);
  TimePoint after = naive - low_offset;
  if (reading(clock, before) >= wanted || reading(clock, after) < wanted) {
    return std::max(naive - offsets[1], not_before);  // a zone outside the stated assumption
  }
  while (after - before > Duration(1)) {
    const TimePoint middle = before + (after - before) / 2;
    if (reading(clock, middle) >= wanted) {
      after = middle;
    } else {
      before = middle;
    }
  }
  return after;
}

}  // namespace corvane
