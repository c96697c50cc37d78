#include "config/source_entry.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "clock/clock_time.h"
#include "clock/window.h"
#include "config/shown_value.h"
#include "config/source_days.h"
#include "errors/error.h"
#include "text/digits.h"
#include "text/minutes_text.h"

namespace corvane {

namespace {

constexpr std::string_view BLANKS = " \t\n\r\f\v";

std::string_view strip_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(BLANKS);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

// A whole decimal number with an optional sign and blanks around it; the
// digits may be those of any script, as elsewhere in the system.
std::optional<int64_t> whole_number_of_text(std::string_view text, bool& out_of_range) {
  text = strip_blanks(text);
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  const auto magnitude = parse_decimal_digits(text);
  if (!magnitude) return std::nullopt;
  constexpr uint64_t LIMIT = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (*magnitude > LIMIT + (negative ? 1 : 0)) {
    out_of_range = true;
    return std::nullopt;
  }
  // Negating in unsigned arithmetic reaches INT64_MIN without overflow.
  return negative ? static_cast<int64_t>(0 - *magnitude) : static_cast<int64_t>(*magnitude);
}

std::optional<int64_t> whole_number_of_float(double value, bool& out_of_range) {
  if (!std::isfinite(value)) return std::nullopt;
  const double cut = std::trunc(value);
  // 2^63 is exactly representable; int64_t holds [-2^63, 2^63).
  constexpr double BOUND = 9223372036854775808.0;
  if (cut < -BOUND || cut >= BOUND) {
    out_of_range = true;
    return std::nullopt;
  }
  return static_cast<int64_t>(cut);
}

// A number setting of an entry, made whole, and whether it was 0 before the
// fraction was cut: 0.5 is a period, if a short one; 0 is none.
struct WholeNumber {
  int64_t value = 0;
  bool zero = true;
};

// The entry's `key` made a whole number: 0 when absent, whole numbers as they
// are, fractions cut toward zero, true 1 and false 0, texts read as above.
WholeNumber whole_number(const Value& entry, const char* key, const std::string& path) {
  const Value* value = entry.find(key);
  if (value == nullptr) return {};
  bool out_of_range = false;
  std::optional<int64_t> number;
  if (value->is_int()) {
    number = value->as_int();
  } else if (value->is_bool()) {
    number = value->as_bool() ? 1 : 0;
  } else if (value->is_float()) {
    number = whole_number_of_float(value->as_float(), out_of_range);
    if (number) return {*number, value->as_float() == 0};
  } else if (value->is_text()) {
    number = whole_number_of_text(value->as_text(), out_of_range);
  }
  if (number) return {*number, *number == 0};
  throw ValueError(fmt::format("Invalid <{}> of source {}: {} is {}.", key, path,
                               shown_value(*value),
                               out_of_range ? "out of range" : "not a whole number"));
}

// One clock time of the window text `window` of the source at `path`.
std::chrono::minutes window_time(const std::string& time, const Value& window,
                                 const std::string& path) {
  if (const auto read = parse_clock_time(time)) return *read;
  throw ValueError(fmt::format(
      "Invalid <playing_time> of source {}: {} in {} is not a time of day from 00:00 to 23:59.",
      path, time, shown_value(window)));
}

// Reads the set `playing_time` of an entry into `source`.
void read_playing_time(const Value& window, SourceSettings& source) {
  if (!window.is_text()) {
    throw ValueError(
        fmt::format("Invalid <playing_time> of source {}: {} is not a text such as "
                    "08:00-12:00.",
                    source.path, shown_value(window)));
  }
  std::pair<std::string, std::string> times;
  try {
    times = parse_time_interval(window.as_text());
  } catch (const ValueError&) {
    // The pattern's refusal carries no text of its own.
    throw ValueError(
        fmt::format("Invalid <playing_time> of source {}: {} is not a window such as 08:00-12:00.",
                    source.path, shown_value(window)));
  }
  source.start_time = window_time(times.first, window, source.path);
  source.end_time = window_time(times.second, window, source.path);
}

// A negative play time would end every wait at once and make the player
// loop spin through the playlist; it is played as 0, the media's own length.
std::chrono::seconds item_play_duration(int64_t given, const std::string& path,
                                        std::vector<std::string>& warnings) {
  if (given >= 0) return std::chrono::seconds(given);
  warnings.push_back(
      fmt::format("The item play duration of {} is {} seconds, which is negative; "
                  "playing its files for their own length instead.",
                  path, given));
  return std::chrono::seconds(0);
}

// A period below one minute would make the advert job due at every pass of
// the job pump and flood the player with adverts; it is played as one
// minute, and the source is named so the setting can be mended.
std::chrono::minutes advert_period(int64_t given, const std::string& path,
                                   std::vector<std::string>& warnings) {
  if (given >= 1) return std::chrono::minutes(std::min<int64_t>(given, MAX_ADVERT_PERIOD));
  warnings.push_back(
      fmt::format("The advert period of {} is {}, which is below one minute; "
                  "playing its files every minute instead.",
                  path, minutes_text(given)));
  return std::chrono::minutes(1);
}

}  // namespace

bool is_set(const Value& entry, const char* key) {
  const Value* value = entry.find(key);
  return value != nullptr && value->truthy();
}

const std::string& source_path(const Value& entry) {
  if (!entry.is_mapping()) {
    throw ValueError(
        fmt::format("Each source entry must be a mapping, not: {}.", shown_value(entry)));
  }
  const Value* path = entry.find("path");
  if (path == nullptr) {
    throw KeyError(fmt::format("A source entry has no path: {}.", shown_value(entry)));
  }
  if (!path->is_text()) {
    throw ValueError(
        fmt::format("The path of a source entry must be a text, not: {} (write it in quotes).",
                    shown_value(*path)));
  }
  return path->as_text();
}

SourceSettings read_source(const Value& entry, std::vector<std::string>& warnings) {
  SourceSettings source;
  source.path = source_path(entry);
  source.shuffle = is_set(entry, "shuffle");
  const WholeNumber duration = whole_number(entry, "item_play_duration", source.path);
  const WholeNumber period = whole_number(entry, "play_every_minutes", source.path);
  const Value* window = entry.find("playing_time");
  if (window != nullptr && window->truthy()) read_playing_time(*window, source);
  source.day_rules = read_day_rules(entry, source.path);

  source.play_every_minutes = period.value;
  if (!period.zero) {
    source.kind = SourceKind::ADVERT;
  } else if (is_set(entry, "special")) {
    source.kind = SourceKind::SPECIAL;
  }
  source.item_play_duration = item_play_duration(duration.value, source.path, warnings);
  if (source.kind == SourceKind::ADVERT) {
    source.advert_period = advert_period(period.value, source.path, warnings);
  }
  return source;
}

SourceEntry read_source_entry(const Value& entry) {
  SourceEntry read;
  read.special = is_set(entry, "special");
  read.play_every_minutes = is_set(entry, "play_every_minutes");
  try {
    read.settings = read_source(entry, read.warnings);
  } catch (...) {
    read.error = std::current_exception();
    read.warnings.clear();
  }
  return read;
}

const SourceSettings& settings_of(const SourceEntry& entry) {
  if (entry.error) std::rethrow_exception(entry.error);
  return *entry.settings;
}

}  // namespace corvane
