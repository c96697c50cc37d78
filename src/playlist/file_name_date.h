#ifndef CORVANE_PLAYLIST_FILE_NAME_DATE_H_
#define CORVANE_PLAYLIST_FILE_NAME_DATE_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "defaults/date_pattern.h"
#include "text/regex.h"

namespace corvane {

// What the name of a file says about the day it plays on.
struct FileNameDate {
  // The date in the name; nothing when the pattern does not match the name,
  // and nothing when it matches but gives no date.
  std::optional<std::chrono::year_month_day> date;
  // Why a name that the pattern matches gives no date (e.g. "31-04-2026 is
  // not a calendar date"); empty otherwise. Such a file is skipped.
  std::string problem;
};

// Reads the date that the file at `path` carries in its name by `pattern`:
// the pattern is matched at the start of the file name (the part of `path`
// after its last "/"), and groups 1 to 3 give the day, the month and the
// year as decimal numbers in any script's digits.
//
// Never fails on a name: a pattern with fewer than three groups, a group
// that takes no part in the match or is not a number, numbers that form no
// calendar date of the years 1 to 9999, and a match that PCRE2 gives up on
// (its match limit) all come back as a `problem`.
FileNameDate file_name_date(const Regex& pattern, std::string_view path);

// The error line for a file skipped for `problem`, e.g.
// "Skipping: /m/31-04-2026 a.mp4 (reason: 31-04-2026 is not a calendar date)."
std::string bad_file_name_line(std::string_view path, std::string_view problem);

}  // namespace corvane

#endif  // CORVANE_PLAYLIST_FILE_NAME_DATE_H_
