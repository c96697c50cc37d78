/*
 * Turns a file name into a date or into the reason why it gives none: the pattern is matched on
 * the last part of the path, three groups are read as numbers, and the numbers are checked against
 * the calendar. A name without a match returns with both fields empty, so a caller can tell an
 * undated name from a bad one. The first check that fails decides the reason.
 */
#include "playlist/file_name_date.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "errors/error.h"
#include "files/file_name.h"
#include "log/escape.h"
#include "text/digits.h"

namespace corvane {

namespace {

FileNameDate problem(std::string text) { return FileNameDate{std::nullopt, std::move(text)}; }

}  // namespace

FileNameDate file_name_date(const Regex& pattern, std::string_view path) {
  const std::string_view file_name = file_name_of(path);
  std::optional<RegexMatch> match;
  try {
    match = pattern.match(file_name);
  } catch (const RegexMatchError& e) {
    return problem(fmt::format("the date pattern could not be matched: {}", e.reason()));
  }
  if (!match) return {};

  const auto groups = pattern.group_count();
  // Asked only after a match, so a pattern with too few groups raises no problem for the names it
  // leaves alone. It also keeps the group numbers 1 to 3 below within the pattern's range.
  if (groups < 3) {
    return problem(fmt::format(
        "the date pattern '{}' has {} group(s); it needs the day, month and year in groups 1 to 3",
        pattern.pattern(), groups));
  }
  static constexpr const char* PARTS[] = {"day", "month", "year"};
  std::string_view texts[3];
  uint64_t numbers[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const auto text = match->group(i + 1);
    if (!text) {
      return problem(fmt::format("group {} ({}) of the date pattern takes no part in the match",
                                 i + 1, PARTS[i]));
    }
    const auto number = parse_decimal_digits(*text);
    if (!number) {
      return problem(fmt::format("the {} in group {} of the date pattern is '{}', not a number",
                                 PARTS[i], i + 1, *text));
    }
    // Kept as written, so the message for a date such as 99999999999999999999999-12-2024 shows the
    // name's own digits and not the capped number.
    texts[i] = *text;
    numbers[i] = *number;
  }

  using namespace std::chrono;
  const auto [d, m, y] = numbers;
  // The numbers are capped before the conversion, so that a huge one cannot
  // wrap around into a valid date; the caps themselves are no valid dates.
  const year_month_day date{year(static_cast<int>(std::min<uint64_t>(y, 10000))),
                            month(static_cast<unsigned>(std::min<uint64_t>(m, 13))),
                            day(static_cast<unsigned>(std::min<uint64_t>(d, 32)))};
  // Years run from 1 to 9999, as on the calendars people name files by.
  if (y < 1 || y > 9999 || !date.ok()) {
    return problem(fmt::format("{}-{}-{} is not a calendar date", texts[0], texts[1], texts[2]));
  }
  return FileNameDate{date, {}};
}

std::string bad_file_name_line(std::string_view path, std::string_view problem) {
  return fmt::format("Skipping: {} (reason: {}).", escape_control(path), escape_control(problem));
}

}  // namespace corvane
