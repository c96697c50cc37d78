/*
 * Splits a daily window text into its two clock times and tells whether a time of day lies in a
 * window.
 */
#include "clock/window.h"

#include "errors/error.h"

namespace corvane {

const Regex TIME_INTERVAL_REGEX(R"((\d\d:\d\d).?-.?(\d\d:\d\d))");

std::pair<std::string, std::string> parse_time_interval(std::string_view text) {
  const auto match = TIME_INTERVAL_REGEX.match(text);
  if (!match) throw ValueError("");
  return {std::string(*match->group(1)), std::string(*match->group(2))};
}

bool is_time_within_interval(std::chrono::microseconds ref_time,
                             std::chrono::microseconds start_time,
                             std::chrono::microseconds end_time) {
  if (start_time < end_time) return start_time <= ref_time && ref_time <= end_time;
  // From 22:00 to 06:00, 23:30 passes by the first half and 05:00 by the second.
  return ref_time >= start_time || ref_time <= end_time;
}

}  // namespace corvane
