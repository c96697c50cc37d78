// Reads the input as a daily window text, the way a source entry's
// playing_time is read: parse_time_interval alone, then read_source, and
// checks what each promises about the times it gives.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "clock/window.h"
#include "config/source_entry.h"
#include "errors/error.h"
#include "fuzz_check.h"
#include "text/digits.h"

namespace {

using namespace corvane;
using std::chrono::minutes;

// Whether `time` is two decimal digits, a colon and two decimal digits.
bool is_clock_text(std::string_view time) {
  const auto colon = time.find(':');
  return colon != std::string_view::npos &&
         count_decimal_digits(time.substr(0, colon)) == std::size_t{2} &&
         count_decimal_digits(time.substr(colon + 1)) == std::size_t{2};
}

// The minutes since midnight of a clock text in ASCII digits, read
// independently of the code under test; -1 when it is not in ASCII digits
// or not a time of day from 00:00 to 23:59.
int ascii_minutes(std::string_view time) {
  if (time.size() != 5) return -1;
  for (std::size_t i : {0, 1, 3, 4}) {
    if (time[i] < '0' || time[i] > '9') return -1;
  }
  const int hour = (time[0] - '0') * 10 + (time[1] - '0');
  const int minute = (time[3] - '0') * 10 + (time[4] - '0');
  return hour <= 23 && minute <= 59 ? hour * 60 + minute : -1;
}

void check_window(const std::string& text) {
  std::pair<std::string, std::string> times;
  bool parsed = true;
  try {
    times = parse_time_interval(text);
  } catch (const ValueError& e) {
    // The refusal carries no text of its own.
    FUZZ_CHECK(std::string_view(e.what()).empty());
    parsed = false;
  }
  if (parsed) {
    FUZZ_CHECK(std::string_view(text).starts_with(times.first));
    FUZZ_CHECK(text.find(times.second, times.first.size()) != std::string::npos);
    FUZZ_CHECK(is_clock_text(times.first));
    FUZZ_CHECK(is_clock_text(times.second));
  }

  const Value entry = Value::mapping({{"path", "/media"}, {"playing_time", text}});
  std::optional<SourceSettings> source;
  try {
    std::vector<std::string> warnings;
    source = read_source(entry, warnings);
  } catch (const ValueError& e) {
    // Every refusal names the source.
    FUZZ_CHECK(std::string_view(e.what()).starts_with("Invalid <playing_time> of source /media: "));
    // A window of two valid ASCII times must not be refused.
    FUZZ_CHECK(!parsed || ascii_minutes(times.first) < 0 || ascii_minutes(times.second) < 0);
    return;
  }
  if (text.empty()) {
    FUZZ_CHECK(!source->start_time && !source->end_time);
    return;
  }
  FUZZ_CHECK(parsed);
  FUZZ_CHECK(source->start_time && source->end_time);
  for (const minutes time : {*source->start_time, *source->end_time}) {
    FUZZ_CHECK(time >= minutes(0) && time < minutes(24 * 60));
  }
  if (const int start = ascii_minutes(times.first); start >= 0) {
    FUZZ_CHECK(*source->start_time == minutes(start));
  }
  if (const int end = ascii_minutes(times.second); end >= 0) {
    FUZZ_CHECK(*source->end_time == minutes(end));
  }
  // Both ends belong to the window.
  const std::chrono::microseconds start = *source->start_time, end = *source->end_time;
  FUZZ_CHECK(is_time_within_interval(start, start, end));
  FUZZ_CHECK(is_time_within_interval(end, start, end));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_window(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
