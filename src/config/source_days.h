#ifndef CORVANE_CONFIG_SOURCE_DAYS_H_
#define CORVANE_CONFIG_SOURCE_DAYS_H_

#include <string>

#include "playlist/day_rules.h"
#include "yaml/value.h"

namespace corvane {

// Reads `days`, `start_date` and `end_date` of the source entry `entry`
// (whose path is `path`); an absent key, or one with no value, sets no rule.
//   - `days` is a non-empty list of the names "mon" to "sun" (a name may
//     repeat);
//   - a date is "YYYY-MM-DD" of a day that exists, quoted (a text) or not
//     (a YAML timestamp of that form);
//   - `end_date` may not lie before `start_date`.
// Fails with ValueError "Invalid <key> of source <path>: <value> ...",
// naming the value that is refused.
DayRules read_day_rules(const Value& entry, const std::string& path);

}  // namespace corvane

#endif  // CORVANE_CONFIG_SOURCE_DAYS_H_
