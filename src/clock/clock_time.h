#ifndef CORVANE_CLOCK_CLOCK_TIME_H_
#define CORVANE_CLOCK_CLOCK_TIME_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// A time of day "HH:MM" as the time since midnight: two decimal digits of
// hour from 00 to 23, a colon, two digits of minute from 00 to 59, nothing
// else. The digits may be those of any script, as \d of the window pattern
// matches them. Gives nothing for any other text.
std::optional<std::chrono::minutes> parse_clock_time(std::string_view text);

// `time` (since midnight, under a day) written "HH:MM", for log lines.
std::string format_clock_time(std::chrono::minutes time);

}  // namespace corvane

#endif  // CORVANE_CLOCK_CLOCK_TIME_H_
