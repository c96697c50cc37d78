#ifndef CORVANE_PLAYLIST_FILE_NAME_DATE_H_
#define CORVANE_PLAYLIST_FILE_NAME_DATE_H_

#include <chrono>
#include <optional>
#include <string_view>

#include "text/regex.h"

namespace corvane {

// The pattern of the settings' defaults: file names that begin with a date
// as day-month-year, e.g. 14-12-2024.
inline constexpr const char* DEFAULT_FILENAME_WITH_A_DATE_PATTERN =
    R"(^(\d\d)-(\d\d)-(\d\d\d\d).*)";

// The date that the file at `path` carries in its name by `pattern`: the
// pattern is matched at the start of the file name (the part of `path` after
// its last "/"), and groups 1 to 3 give the day, the month and the year as
// decimal numbers in any script's digits. Nothing when the pattern does not
// match the name.
//
// Fails with ValueError naming the pattern and the path when the pattern
// matches but has fewer than three groups, one of them takes no part in the
// match or is not a number, and naming the path when the numbers form no
// calendar date of the years 1 to 9999. Also fails with ValueError when
// PCRE2 gives up on the match.
std::optional<std::chrono::year_month_day> file_name_date(const Regex& pattern,
                                                          std::string_view path);

}  // namespace corvane

#endif  // CORVANE_PLAYLIST_FILE_NAME_DATE_H_
