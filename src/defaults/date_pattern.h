#ifndef CORVANE_DEFAULTS_DATE_PATTERN_H_
#define CORVANE_DEFAULTS_DATE_PATTERN_H_

namespace corvane {

// The date pattern of the settings' defaults (filename_with_a_date_pattern):
// file names that begin with a date as day-month-year, e.g. 14-12-2024.
inline constexpr const char* DEFAULT_FILENAME_WITH_A_DATE_PATTERN =
    R"(^(\d\d)-(\d\d)-(\d\d\d\d).*)";

}  // namespace corvane

#endif  // CORVANE_DEFAULTS_DATE_PATTERN_H_
