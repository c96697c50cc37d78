#include "config/source_days.h"

#include <fmt/format.h>

#include <optional>
#include <string_view>

#include "config/shown_value.h"
#include "errors/error.h"

namespace corvane {

namespace {

constexpr const char* DAY_LIST = "mon, tue, wed, thu, fri, sat, sun";

// The bit of a weekday name (Monday 0), if it is one.
std::optional<int> weekday_bit(const Value& name) {
  if (!name.is_text()) return std::nullopt;
  for (int bit = 0; bit < 7; ++bit) {
    if (name.as_text() == WEEKDAY_NAMES[bit]) return bit;
  }
  return std::nullopt;
}

std::optional<std::uint8_t> read_weekdays(const Value& entry, const std::string& path) {
  const Value* days = entry.find("days");
  if (days == nullptr || days->is_none()) return std::nullopt;
  if (!days->is_list()) {
    throw ValueError(fmt::format(
        "Invalid <days> of source {}: {} is not a list of day names such as [mon, wed, fri].", path,
        shown_value(*days)));
  }
  if (days->as_list().empty()) {
    throw ValueError(fmt::format("Invalid <days> of source {}: [] names no day; give some of {}.",
                                 path, DAY_LIST));
  }
  std::uint8_t weekdays = 0;
  for (const Value& name : days->as_list()) {
    const std::optional<int> bit = weekday_bit(name);
    if (!bit) {
      throw ValueError(fmt::format("Invalid <days> of source {}: {} is not one of {}.", path,
                                   shown_value(name), DAY_LIST));
    }
    weekdays |= static_cast<std::uint8_t>(1U << *bit);
  }
  return weekdays;
}

bool is_ascii_digits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return !text.empty();
}

int number_of(std::string_view digits) {
  int number = 0;
  for (const char c : digits) number = number * 10 + (c - '0');
  return number;
}

std::optional<std::chrono::year_month_day> read_date(const Value& entry, const char* key,
                                                     const std::string& path) {
  const Value* value = entry.find(key);
  if (value == nullptr || value->is_none()) return std::nullopt;
  if (value->is_text() || value->is_timestamp()) {
    const std::string_view text = value->as_text();
    if (text.size() == 10 && text[4] == '-' && text[7] == '-' &&
        is_ascii_digits(text.substr(0, 4)) && is_ascii_digits(text.substr(5, 2)) &&
        is_ascii_digits(text.substr(8, 2))) {
      const std::chrono::year_month_day date{
          std::chrono::year(number_of(text.substr(0, 4))),
          std::chrono::month(static_cast<unsigned>(number_of(text.substr(5, 2)))),
          std::chrono::day(static_cast<unsigned>(number_of(text.substr(8, 2))))};
      if (date.ok()) return date;
      throw ValueError(fmt::format("Invalid <{}> of source {}: {} is not a calendar date.", key,
                                   path, shown_value(*value)));
    }
  }
  throw ValueError(fmt::format("Invalid <{}> of source {}: {} is not a date such as 2031-06-10.",
                               key, path, shown_value(*value)));
}

}  // namespace

DayRules read_day_rules(const Value& entry, const std::string& path) {
  DayRules rules;
  rules.weekdays = read_weekdays(entry, path);
  rules.start_date = read_date(entry, "start_date", path);
  rules.end_date = read_date(entry, "end_date", path);
  if (rules.start_date && rules.end_date && *rules.end_date < *rules.start_date) {
    throw ValueError(
        fmt::format("Invalid <end_date> of source {}: {} is before its <start_date> {}.", path,
                    date_text(*rules.end_date), date_text(*rules.start_date)));
  }
  return rules;
}

}  // namespace corvane
