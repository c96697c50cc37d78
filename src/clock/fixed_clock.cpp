#include "clock/fixed_clock.h"

#include <fmt/format.h>

#include <optional>

#include "clock/clock_time.h"
#include "errors/error.h"
#include "clock/local_instant.h"

namespace corvane {

using namespace std::chrono;

namespace {

constexpr const char* EXPECTED_FORM =
    "give a local date and time as YYYY-MM-DD HH:MM, such as 2026-12-24 14:00";

// `count` ASCII digits of `text` from `at`, as a number.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  if (text.size() < at + count) return std::nullopt;
  int number = 0;
  for (char c : text.substr(at, count)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return number;
}

// "YYYY-MM-DD" followed by one blank: the date, when it exists.
std::optional<year_month_day> date_part(std::string_view text) {
  const auto y = digits(text, 0, 4);
  const auto m = digits(text, 5, 2);
  const auto d = digits(text, 8, 2);
  if (!y || !m || !d || text.size() < 11 || text[4] != '-' || text[7] != '-' || text[10] != ' ') {
    return std::nullopt;
  }
  const year_month_day date{year(*y), month(static_cast<unsigned>(*m)),
                            day(static_cast<unsigned>(*d))};
  if (*y < 1 || !date.ok()) return std::nullopt;
  return date;
}

}  // namespace

system_clock::time_point parse_preview_time(std::string_view text, const Clock& zone) {
  const auto date = date_part(text);
  const auto time = date ? parse_clock_time(text.substr(11)) : std::nullopt;
  if (!time)
    throw ValueError(fmt::format("Invalid --preview time \"{}\": {}.", text, EXPECTED_FORM));

  // Searched from two days before, so that any zone's offset lies ahead; the
  // search yields the instant of the jump when the reading is skipped.
  const system_clock::time_point earliest(
      duration_cast<system_clock::duration>(sys_days(*date).time_since_epoch() + *time - days(2)));
  const auto instant = first_instant_showing(zone, *date, *time, earliest);
  const LocalTime shown = zone.to_local(instant);
  if (shown.date != *date || shown.time_of_day != *time) {
    throw ValueError(fmt::format(
        "Invalid --preview time \"{}\": the local clock skips it (daylight-saving time); {}.", text,
        EXPECTED_FORM));
  }
  return instant;
}

}  // namespace corvane
