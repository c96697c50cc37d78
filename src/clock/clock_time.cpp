/*
 * Turns clock texts into minutes since midnight and back, leaving the recognition and value of
 * digits to the helpers of text/digits.h.
 */
#include "clock/clock_time.h"

#include <fmt/format.h>

#include "text/digits.h"

namespace corvane {

std::optional<std::chrono::minutes> parse_clock_time(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto hour_text = text.substr(0, colon);
  // A second colon stays in this part: "12:00:00" leaves "00:00", which is not two digits and is
  // refused.
  const auto minute_text = text.substr(colon + 1);
  if (count_decimal_digits(hour_text) != 2u || count_decimal_digits(minute_text) != 2u) {
    return std::nullopt;
  }
  // Both texts were just counted as two digits, so the results are dereferenced untested.
  const uint64_t hour = *parse_decimal_digits(hour_text);
  const uint64_t minute = *parse_decimal_digits(minute_text);
  if (hour > 23 || minute > 59) return std::nullopt;
  return std::chrono::hours(hour) + std::chrono::minutes(minute);
}

std::string format_clock_time(std::chrono::minutes time) {
  return fmt::format("{:02}:{:02}", time.count() / 60, time.count() % 60);
}

}  // namespace corvane
