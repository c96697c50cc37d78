#ifndef CORVANE_CLOCK_WINDOW_H_
#define CORVANE_CLOCK_WINDOW_H_

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "text/regex.h"

namespace corvane {

// The pattern of a daily window text: two clock times of two digits, a colon
// and two digits, joined by a hyphen-minus with at most one character of any
// kind on either side.
extern const Regex TIME_INTERVAL_REGEX;

// Reads a window text such as "08:00-12:00" at its start (anything after the
// end time is ignored) and gives the start and end texts. The digits are not
// range-checked. Fails with ValueError with an empty message when `text`
// does not match TIME_INTERVAL_REGEX.
std::pair<std::string, std::string> parse_time_interval(std::string_view text);

// Whether the time of day `ref_time` lies in the daily window from
// `start_time` to `end_time`, both ends included. A window whose start is
// later than its end runs past midnight; one whose start equals its end
// covers the whole day. All three are durations since midnight.
bool is_time_within_interval(std::chrono::microseconds ref_time,
                             std::chrono::microseconds start_time,
                             std::chrono::microseconds end_time);

}  // namespace corvane

#endif  // CORVANE_CLOCK_WINDOW_H_
