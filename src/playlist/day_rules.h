#ifndef CORVANE_PLAYLIST_DAY_RULES_H_
#define CORVANE_PLAYLIST_DAY_RULES_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// The local days on which a source plays: the weekdays of `days` and the
// span from `start_date` to `end_date`, both ends included. An absent part
// allows every day.
struct DayRules {
  // Bit 0 is Monday, bit 6 Sunday (ISO order); none: every weekday.
  std::optional<std::uint8_t> weekdays{};
  std::optional<std::chrono::year_month_day> start_date{};
  std::optional<std::chrono::year_month_day> end_date{};

  // Whether any part is given.
  bool any() const { return weekdays || start_date || end_date; }
  // Whether the source plays on `day`.
  bool allow(std::chrono::year_month_day day) const;

  friend bool operator==(const DayRules&, const DayRules&) = default;
};

// The weekday names of the settings, Monday first: "mon" to "sun".
inline constexpr const char* WEEKDAY_NAMES[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// The rules as `--check` shows them: the weekdays in ISO order, then the
// span, joined by "; ", as "mon, wed, fri; 2031-06-10 to 2031-06-20"; a
// span open at one end is "from 2031-06-10" or "until 2031-06-20". Empty
// when no part is given.
std::string day_rules_text(const DayRules& rules);

// A date written "YYYY-MM-DD".
std::string date_text(std::chrono::year_month_day date);

// The local day on which the daily window from `start` to `end` (times since
// midnight, both or neither given) that holds `now` opened: the day before
// for the part of a window past midnight that lies after midnight, else
// `now`'s own day (also without a window, and for a window covering the
// whole day).
std::chrono::year_month_day window_opening_day(std::chrono::year_month_day date,
                                               std::chrono::microseconds time_of_day,
                                               std::optional<std::chrono::minutes> start,
                                               std::optional<std::chrono::minutes> end);

}  // namespace corvane

#endif  // CORVANE_PLAYLIST_DAY_RULES_H_
