/*
 * Tests a calendar day against the rules, writes the rules as text, and finds the day on which a
 * daily window opened. A caller with a window passes the date through window_opening_day first and
 * gives the result to allow, so that the hours after midnight count for the evening before.
 */
#include "playlist/day_rules.h"

#include <fmt/format.h>

#include <vector>

namespace corvane {

bool DayRules::allow(std::chrono::year_month_day day) const {
  if (start_date && day < *start_date) return false;
  if (end_date && day > *end_date) return false;
  if (!weekdays) return true;
  const unsigned iso = std::chrono::weekday(std::chrono::sys_days(day)).iso_encoding();
  // ISO numbers run from 1 for Monday to 7 for Sunday, hence the shift by one: Wednesday is 3 and
  // tests bit 2, so the mask 0b0000101 allows it.
  return (*weekdays >> (iso - 1)) & 1U;
}

std::string date_text(std::chrono::year_month_day date) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

std::string day_rules_text(const DayRules& rules) {
  std::vector<std::string> parts;
  if (rules.weekdays) {
    std::vector<std::string> names;
    for (int bit = 0; bit < 7; ++bit) {
      if ((*rules.weekdays >> bit) & 1U) names.emplace_back(WEEKDAY_NAMES[bit]);
    }
    parts.push_back(fmt::format("{}", fmt::join(names, ", ")));
  }
  if (rules.start_date && rules.end_date) {
    parts.push_back(date_text(*rules.start_date) + " to " + date_text(*rules.end_date));
  } else if (rules.start_date) {
    parts.push_back("from " + date_text(*rules.start_date));
  } else if (rules.end_date) {
    parts.push_back("until " + date_text(*rules.end_date));
  }
  return fmt::format("{}", fmt::join(parts, "; "));
}

std::chrono::year_month_day window_opening_day(std::chrono::year_month_day date,
                                               std::chrono::microseconds time_of_day,
                                               std::optional<std::chrono::minutes> start,
                                               std::optional<std::chrono::minutes> end) {
  const bool past_midnight = start && end && *start > *end;
  // For 22:00 to 02:00, 01:30 on the 10th gives the 9th, while 23:00 gives the 10th.
  if (past_midnight && time_of_day < *start) {
    return std::chrono::year_month_day(std::chrono::sys_days(date) - std::chrono::days(1));
  }
  return date;
}

}  // namespace corvane
