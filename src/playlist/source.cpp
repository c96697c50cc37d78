#include "playlist/source.h"

#include <fmt/format.h>

#include <cmath>
#include <exception>
#include <limits>

#include "utils/digits.h"
#include "utils/error.h"
#include "utils/utils.h"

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

// The entry's `key` made a whole number: 0 when absent, whole numbers as they
// are, fractions cut toward zero, true 1 and false 0, texts read as above.
int64_t whole_number(const Value& entry, const char* key, const std::string& path) {
  const Value* value = entry.find(key);
  if (value == nullptr) return 0;
  bool out_of_range = false;
  std::optional<int64_t> number;
  if (value->is_int()) {
    number = value->as_int();
  } else if (value->is_bool()) {
    number = value->as_bool() ? 1 : 0;
  } else if (value->is_float()) {
    number = whole_number_of_float(value->as_float(), out_of_range);
  } else if (value->is_text()) {
    number = whole_number_of_text(value->as_text(), out_of_range);
  }
  if (number) return *number;
  throw ValueError(fmt::format("Invalid <{}> of source {}: {} is {}.", key, path, value->repr(),
                               out_of_range ? "out of range" : "not a whole number"));
}

// A clock time "%H:%M": two digits of hour from 00 to 23, a colon, two
// digits of minute from 00 to 59.
std::optional<std::chrono::minutes> clock_time(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto hour_text = text.substr(0, colon);
  const auto minute_text = text.substr(colon + 1);
  if (count_decimal_digits(hour_text) != 2u || count_decimal_digits(minute_text) != 2u) {
    return std::nullopt;
  }
  const uint64_t hour = *parse_decimal_digits(hour_text);
  const uint64_t minute = *parse_decimal_digits(minute_text);
  if (hour > 23 || minute > 59) return std::nullopt;
  return std::chrono::hours(hour) + std::chrono::minutes(minute);
}

// One clock time of the window text `window` of `source`.
std::chrono::minutes window_time(const std::string& time, const Value& window,
                                 const Source& source) {
  if (const auto read = clock_time(time)) return *read;
  throw ValueError(fmt::format(
      "Invalid <playing_time> of source {}: {} in {} is not a time of day from 00:00 to 23:59.",
      source.path, time, window.repr()));
}

// Reads the set `playing_time` of an entry into `source`.
void read_playing_time(const Value& window, Source& source) {
  if (!window.is_text()) {
    throw ValueError(
        fmt::format("Invalid <playing_time> of source {}: {} is not a text such as "
                    "08:00-12:00.",
                    source.path, window.repr()));
  }
  std::pair<std::string, std::string> times;
  try {
    times = parse_time_interval(window.as_text());
  } catch (const ValueError&) {
    // The refusal itself carries no text; the cause says what was refused,
    // for the full trace of debug mode.
    try {
      throw ValueError(fmt::format(
          "Invalid <playing_time> of source {}: {} is not a window such as 08:00-12:00.",
          source.path, window.repr()));
    } catch (const ValueError&) {
      std::throw_with_nested(ValueError(""));
    }
  }
  source.start_time = window_time(times.first, window, source);
  source.end_time = window_time(times.second, window, source);
}

}  // namespace

std::shared_ptr<Source> make_source(const Value& entry) {
  if (!entry.is_mapping()) {
    throw ValueError(
        fmt::format("Invalid source entry {}: it must be a mapping with a <path>.", entry.repr()));
  }
  const Value* path = entry.find("path");
  if (path == nullptr) throw KeyError(fmt::format("Source entry {} has no <path>.", entry.repr()));
  // A folder named like a date reads as a timestamp; its text is the name.
  if (!path->is_text() && !path->is_timestamp()) {
    throw ValueError(fmt::format("Invalid <path> of source entry {}: {} is not a text.",
                                 entry.repr(), path->repr()));
  }

  auto source = std::make_shared<Source>();
  source->path = path->as_text();
  const Value* shuffle = entry.find("shuffle");
  source->shuffle = shuffle != nullptr && shuffle->truthy();
  source->item_play_duration = whole_number(entry, "item_play_duration", source->path);
  source->play_every_minutes = whole_number(entry, "play_every_minutes", source->path);
  const Value* window = entry.find("playing_time");
  if (window != nullptr && window->truthy()) read_playing_time(*window, *source);
  return source;
}

PlaylistItem PlaylistItem::make(std::string path, std::shared_ptr<Source> source) {
  auto text = std::make_shared<const std::string>(std::move(path));
  const std::string_view view = *text;
  return PlaylistItem{view, source_keeping(std::move(source), std::move(text))};
}

std::shared_ptr<Source> source_keeping(std::shared_ptr<Source> source,
                                       std::shared_ptr<const void> text) {
  // The aliasing constructor: the pointer is the source, the ownership is
  // that of an anchor holding both. Items thus need no third member, which
  // counts when a folder holds a hundred thousand files.
  struct Anchor {
    std::shared_ptr<Source> source;
    std::shared_ptr<const void> text;
  };
  Source* const pointer = source.get();
  auto anchor = std::make_shared<const Anchor>(Anchor{std::move(source), std::move(text)});
  return std::shared_ptr<Source>(std::move(anchor), pointer);
}

}  // namespace corvane
