#include "playlist/file_name_date.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "errors/error.h"
#include "text/digits.h"

namespace corvane {

std::optional<std::chrono::year_month_day> file_name_date(const Regex& pattern,
                                                          std::string_view path) {
  const std::string_view file_name = path.substr(path.rfind('/') + 1);
  const auto match = pattern.match(file_name);
  if (!match) return std::nullopt;

  const auto groups = pattern.group_count();
  if (groups < 3) {
    throw ValueError(fmt::format(
        "The date pattern '{}' matches the file name of {} but has {} group(s); it needs the day, "
        "month and year in groups 1 to 3.",
        pattern.pattern(), path, groups));
  }
  static constexpr const char* PARTS[] = {"day", "month", "year"};
  std::string_view texts[3];
  uint64_t numbers[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const auto text = match->group(i + 1);
    if (!text) {
      throw ValueError(fmt::format(
          "The date pattern '{}' matches the file name of {}, but its group {} ({}) takes no part "
          "in the match.",
          pattern.pattern(), path, i + 1, PARTS[i]));
    }
    const auto number = parse_decimal_digits(*text);
    if (!number) {
      throw ValueError(fmt::format(
          "The date pattern '{}' matches the file name of {}, but its group {} ({}) is '{}', not a "
          "number.",
          pattern.pattern(), path, i + 1, PARTS[i], *text));
    }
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
    throw ValueError(
        fmt::format("The file name of {} carries the invalid date {}-{}-{} (day-month-year).", path,
                    texts[0], texts[1], texts[2]));
  }
  return date;
}

}  // namespace corvane
