#ifndef CORVANE_CLOCK_LOCAL_INSTANT_H_
#define CORVANE_CLOCK_LOCAL_INSTANT_H_

#include <chrono>

#include "clock/clock.h"

namespace corvane {

// The first instant from `not_before` on at which `clock`'s local wall clock
// shows `date` at `time_of_day` or later (`not_before` itself when it already
// does). Where daylight-saving time skips that reading, this is the instant
// of the jump; where it repeats it, the first of the two that is not before
// `not_before`.
//
// Assumes what real time zones give: an offset from UTC of less than a day
// that changes at most once within two days of the reading.
std::chrono::system_clock::time_point first_instant_showing(
    const Clock& clock, std::chrono::year_month_day date, std::chrono::minutes time_of_day,
    std::chrono::system_clock::time_point not_before);

}  // namespace corvane

#endif  // CORVANE_CLOCK_LOCAL_INSTANT_H_
