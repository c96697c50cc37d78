#ifndef CORVANE_TEXT_MINUTES_TEXT_H_
#define CORVANE_TEXT_MINUTES_TEXT_H_

#include <cstdint>
#include <string>

namespace corvane {

// The wordings of a number of minutes, each made here only. Log lines and
// warnings say "N minute(s)", whatever N; what --check and --preview show
// people is spelled out for the number.

// "N minute(s)", e.g. "1 minute(s)", "-2 minute(s)".
std::string minutes_text(std::int64_t minutes);

// "every N minute(s)", e.g. "every 20 minute(s)".
std::string every_minutes_text(std::int64_t minutes);

// "every 1 minute" for 1, else "every N minutes", e.g. "every 20 minutes".
std::string every_minutes_words(std::int64_t minutes);

}  // namespace corvane

#endif  // CORVANE_TEXT_MINUTES_TEXT_H_
