/*
 * Formats minute counts as English text; only every_minutes_words picks singular or plural, the
 * others keep "minute(s)".
 */
#include "text/minutes_text.h"

#include <fmt/format.h>

namespace corvane {

std::string minutes_text(std::int64_t minutes) { return fmt::format("{} minute(s)", minutes); }

std::string every_minutes_text(std::int64_t minutes) { return "every " + minutes_text(minutes); }

std::string every_minutes_words(std::int64_t minutes) {
  // Zero and negative counts take the plural: 0 gives "every 0 minutes".
  return minutes == 1 ? "every 1 minute" : fmt::format("every {} minutes", minutes);
}

}  // namespace corvane
