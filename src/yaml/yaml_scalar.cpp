/*
 * Gives the text of one YAML scalar its type. A plain scalar is tried as no value, boolean, float,
 * integer and timestamp in turn, and stays a text when none fits; a tagged scalar is read as its
 * tag says. Recognisers such as is_int_form() look only at the shape, and readers such as
 * read_int() then compute the value, so read_int() must not be called before its form check. What
 * cannot be read throws a YAML::ParserException that carries the scalar's mark.
 */
#include "yaml/yaml_scalar.h"

#include <fmt/format.h>
#include <yaml-cpp/exceptions.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace corvane {

namespace {

// The forms are matched by hand rather than with std::regex: libstdc++'s
// regex recurses per character and can exhaust the stack on a long value.

constexpr std::string_view TAG_PREFIX = "tag:yaml.org,2002:";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The names that end in an underscore also accept '_', which YAML 1.1 allows as a separator
// between digits.
bool is_digit_(char c) { return is_digit(c) || c == '_'; }
bool is_octal_(char c) { return (c >= '0' && c <= '7') || c == '_'; }
bool is_binary_(char c) { return c == '0' || c == '1' || c == '_'; }
bool is_hex_(char c) { return is_digit_(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Returns the index of the first character from `i` on that `pred` refuses, or the size of `s`
// when there is none.
template <typename Pred>
size_t skip(std::string_view s, size_t i, Pred pred) {
  while (i < s.size() && pred(s[i])) ++i;
  return i;
}

// The test for an empty text matters because std::all_of accepts an empty range; it is what
// refuses a bare "0x" or "0b".
template <typename Pred>
bool nonempty_all(std::string_view s, Pred pred) {
  return !s.empty() && std::all_of(s.begin(), s.end(), pred);
}

std::string_view without_sign(std::string_view s) {
  return (!s.empty() && (s[0] == '+' || s[0] == '-')) ? s.substr(1) : s;
}

// One or more groups ":" [0-5]?[0-9] from `i`; returns the index after them,
// or npos when there is none.
size_t skip_base60_groups(std::string_view s, size_t i) {
  size_t groups = 0;
  while (i < s.size() && s[i] == ':') {
    ++i;
    // Two digits are tried before one. In "1:75" the 7 is too large to lead a pair, so it is taken
    // alone, the loop stops at the 5, and the caller refuses the text because the index is not at
    // its end.
    if (i + 1 < s.size() && s[i] >= '0' && s[i] <= '5' && is_digit(s[i + 1])) {
      i += 2;
    } else if (i < s.size() && is_digit(s[i])) {
      i += 1;
    } else {
      return std::string_view::npos;
    }
    ++groups;
  }
  return groups > 0 ? i : std::string_view::npos;
}

bool is_int_form(std::string_view s) {
  const std::string_view body = without_sign(s);
  if (body.empty()) return false;
  if (body.starts_with("0b")) return nonempty_all(body.substr(2), is_binary_);
  if (body.starts_with("0x")) return nonempty_all(body.substr(2), is_hex_);
  // The prefixes must be tested before this line, since they start with 0 too. Any other leading 0
  // means octal: "010" is 8, while "08" is no integer and ends up as a text.
  if (body[0] == '0') return body.size() == 1 || nonempty_all(body.substr(1), is_octal_);
  if (!is_digit(body[0])) return false;
  const size_t i = skip(body, 1, is_digit_);
  if (i == body.size()) return true;
  // A failed group gives npos, which cannot equal the size, so no separate test is needed.
  return skip_base60_groups(body, i) == body.size();
}

// An optional exponent "e" sign digits from `i`; returns the index after it,
// or npos when an exponent is started but incomplete.
size_t skip_exponent(std::string_view s, size_t i) {
  if (i == s.size() || (s[i] != 'e' && s[i] != 'E')) return i;
  // The sign of the exponent is required: "1.5e+3" is a float, "1.5e3" stays a text.
  if (i + 1 == s.size() || (s[i + 1] != '+' && s[i + 1] != '-')) return std::string_view::npos;
  const size_t end = skip(s, i + 2, is_digit);
  return end == i + 2 ? std::string_view::npos : end;
}

bool is_float_form(std::string_view s) {
  static constexpr std::array<std::string_view, 3> INF_SPELLINGS = {".inf", ".Inf", ".INF"};
  static constexpr std::array<std::string_view, 3> NAN_SPELLINGS = {".nan", ".NaN", ".NAN"};
  if (std::find(NAN_SPELLINGS.begin(), NAN_SPELLINGS.end(), s) != NAN_SPELLINGS.end()) return true;
  // Tested on `s` with its sign still in place, so ".5" is a float but "-.5" is not.
  if (s.size() >= 2 && s[0] == '.' && is_digit(s[1])) {
    return skip_exponent(s, skip(s, 2, is_digit_)) == s.size();
  }
  const std::string_view body = without_sign(s);
  if (std::find(INF_SPELLINGS.begin(), INF_SPELLINGS.end(), body) != INF_SPELLINGS.end()) return true;
  if (body.empty() || !is_digit(body[0])) return false;
  size_t i = skip(body, 1, is_digit_);
  if (i < body.size() && body[i] == ':') {
    i = skip_base60_groups(body, i);
    // A base 60 number is a float only with a point after its groups: "1:30.5" is one, while
    // "1:30" is left to is_int_form().
    if (i == std::string_view::npos || i == body.size() || body[i] != '.') return false;
    return skip(body, i + 1, is_digit_) == body.size();
  }
  if (i == body.size() || body[i] != '.') return false;
  return skip_exponent(body, skip(body, i + 1, is_digit_)) == body.size();
}

// Being noreturn, it lets the functions below end in a call to it without returning a value.
[[noreturn]] void fail(const YAML::Mark& mark, const std::string& message) {
  throw YAML::ParserException(mark, message);
}

std::string without_underscores(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != '_') out += c;
  }
  return out;
}

// Reads an integer already known to have one of the integer forms.
int64_t read_int(const std::string& text, const YAML::Mark& mark) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = without_underscores(without_sign(text));
  // The largest magnitude allowed. A negative number may reach 2^63, one more than a positive one.
  const uint64_t limit =
      negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t magnitude = 0;
  auto add = [&](uint64_t base, uint64_t digit) {
    // Compares before multiplying, so the unsigned arithmetic cannot wrap. For 9223372036854775808
    // the last digit gives (limit - 8) / 10 = 922337203685477579, which is less than the
    // 922337203685477580 read so far, and the number is refused.
    if (magnitude > (limit - digit) / base) fail(mark, "integer out of range: " + text);
    magnitude = magnitude * base + digit;
  };
  auto add_digits = [&](std::string_view part, uint64_t base) {
    // Reached by a text such as "0x_", which has the integer form but no digits once its
    // underscores are dropped.
    if (part.empty()) fail(mark, "integer without digits: " + text);
    for (char c : part) {
      // Setting bit 0x20 turns an upper-case ASCII letter into lower case, so 'F' and 'f' both
      // give 15.
      const uint64_t d = is_digit(c) ? uint64_t(c - '0') : uint64_t((c | 0x20) - 'a' + 10);
      add(base, d);
    }
  };
  if (digits.starts_with("0b")) {
    add_digits(std::string_view(digits).substr(2), 2);
  } else if (digits.starts_with("0x")) {
    add_digits(std::string_view(digits).substr(2), 16);
  } else if (digits[0] == '0') {
    // The leading 0 adds nothing to the sum, so it can stay: "010" runs 0, 1, 8.
    add_digits(digits, 8);
  } else if (digits.find(':') != std::string::npos) {
    // Each ':' multiplies what was read so far by 60: "1:30:15" gives 1, then 90, then 5415.
    size_t start = 0;
    while (start <= digits.size()) {
      // find() returns npos for the last part; taking the minimum turns that into the end of the
      // text.
      const size_t end = std::min(digits.find(':', start), digits.size());
      uint64_t part = 0;
      for (size_t i = start; i < end; ++i) {
        if (part > (limit - 9) / 10) fail(mark, "integer out of range: " + text);
        part = part * 10 + uint64_t(digits[i] - '0');
      }
      if (start == 0) {
        magnitude = part;
      } else {
        add(60, part);
      }
      start = end + 1;
    }
  } else {
    add_digits(digits, 10);
  }
  // 2^63 does not fit in an int64_t, so the lowest value is returned directly instead of being
  // cast and negated.
  if (negative)
    return magnitude == uint64_t{1} << 63 ? std::numeric_limits<int64_t>::min()
                                          : -static_cast<int64_t>(magnitude);
  return static_cast<int64_t>(magnitude);
}

// Reads a float the way the common reader does: underscores dropped, .inf
// and .nan, base 60 parts, else the decimal text. Returns false when the text
// is not a number. A value beyond the range of a double becomes infinite.
bool read_float(std::string_view text, double* out) {
  std::string s = without_underscores(text);
  // The !!float tag comes here without a form check, so lower-casing lets any capitals in ".inf",
  // ".nan" and the exponent match the tests below.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  double sign = 1.0;
  // std::from_chars refuses a leading '+', and the sign belongs to the whole number: "-1:30.5" is
  // -90.5, not -60 + 30.5.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    if (s[0] == '-') sign = -1.0;
    s.erase(0, 1);
  }
  if (s == ".inf") {
    *out = sign * std::numeric_limits<double>::infinity();
    return true;
  }
  if (s == ".nan") {
    *out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  auto parse = [](std::string_view part, double* value) {
    if (part.empty()) return false;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), *value);
    // The whole part must be consumed, or text after a number would be dropped silently.
    if (end != part.data() + part.size()) return false;
    if (ec == std::errc::result_out_of_range) {
      // std::from_chars leaves its output unchanged when out of range, so the result is chosen
      // here: "1.0e-400" becomes 0 and "1.0e+400" infinite.
      const bool tiny = part.find("e-") != std::string_view::npos;
      *value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
      return true;
    }
    return ec == std::errc();
  };
  // A text without ':' passes through the loop once; "1:30.5" gives 1, then 60 + 30.5 = 90.5.
  double value = 0.0;
  size_t start = 0;
  while (true) {
    const size_t end = std::min(s.find(':', start), s.size());
    double part = 0.0;
    if (!parse(std::string_view(s).substr(start, end - start), &part)) return false;
    value = value * 60.0 + part;
    if (end == s.size()) break;
    start = end + 1;
  }
  *out = sign * value;
  return true;
}

// Timestamps: "YYYY-MM-DD", or a date with one- or two-digit month and day,
// then "T", "t" or blanks, "H:MM:SS", an optional fraction and an optional
// zone ("Z" or an offset).
struct Cursor {
  std::string_view s;
  size_t i = 0;
  bool at_end() const { return i == s.size(); }
  // Moves only on a match, so callers can try one character after another at the same place.
  bool eat(char c) {
    if (i < s.size() && s[i] == c) return ++i, true;
    return false;
  }
  // Skips any number of digits.
  void skip_digits() {
    while (i < s.size() && is_digit(s[i])) ++i;
  }
  // Reads between `min` and `max` digits into *value; `max` must keep it
  // within an int.
  bool number(size_t min, size_t max, int* value) {
    size_t n = 0;
    *value = 0;
    while (n < max && i < s.size() && is_digit(s[i])) *value = *value * 10 + (s[i++] - '0'), ++n;
    // On failure the digits read stay consumed; timestamp_form() gives up at that point, so
    // nothing has to be rewound.
    return n >= min;
  }
};

bool valid_date(int year, int month, int day) {
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be known to be in range before it indexes DAYS.
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  // 2000 and 2024 are leap years, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= DAYS[month - 1] + (month == 2 && leap ? 1 : 0);
}

// NONE means the text does not have the shape and may still be an ordinary text. INVALID means the
// shape fits but the date or time cannot exist, such as "2024-02-30", which is an error.
enum class TimestampForm { NONE, VALID, INVALID };

TimestampForm timestamp_form(std::string_view s) {
  Cursor c{s};
  int year = 0, month = 0, day = 0;
  if (!c.number(4, 4, &year) || !c.eat('-')) return TimestampForm::NONE;
  // Ten characters can only be a date alone, since the shortest form with a time,
  // "2024-1-1T1:00:00", has sixteen. A shorter date such as "2024-1-15" goes on below, finds no
  // time and stays a text.
  if (s.size() == 10) {
    if (!c.number(2, 2, &month) || !c.eat('-') || !c.number(2, 2, &day) || !c.at_end()) {
      return TimestampForm::NONE;
    }
    return valid_date(year, month, day) ? TimestampForm::VALID : TimestampForm::INVALID;
  }
  int hour = 0, minute = 0, second = 0;
  if (!c.number(1, 2, &month) || !c.eat('-') || !c.number(1, 2, &day)) return TimestampForm::NONE;
  if (!c.eat('T') && !c.eat('t')) {
    const size_t before = c.i;
    while (c.eat(' ') || c.eat('\t')) {
    }
    // Without a 'T', at least one blank must separate the date from the time.
    if (c.i == before) return TimestampForm::NONE;
  }
  if (!c.number(1, 2, &hour) || !c.eat(':') || !c.number(2, 2, &minute) || !c.eat(':') ||
      !c.number(2, 2, &second)) {
    return TimestampForm::NONE;
  }
  // A fraction of a second may have any number of digits; it is not read.
  if (c.eat('.')) c.skip_digits();
  int zone_hour = 0, zone_minute = 0;
  while (c.eat(' ') || c.eat('\t')) {
  }
  if (!c.at_end() && !c.eat('Z')) {
    if (!c.eat('+') && !c.eat('-')) return TimestampForm::NONE;
    if (!c.number(1, 2, &zone_hour)) return TimestampForm::NONE;
    // The minutes of the offset are optional, but a ':' demands them: "+2" and "+02:30" fit,
    // "+0230" does not.
    if (c.eat(':') && !c.number(2, 2, &zone_minute)) return TimestampForm::NONE;
  }
  if (!c.at_end()) return TimestampForm::NONE;
  // The blanks before the zone belong to the zone only when one follows.
  if (s.back() == ' ' || s.back() == '\t') return TimestampForm::NONE;
  // Ranges are checked only once the whole text has the shape, so a text that merely starts like a
  // date is NONE rather than an error.
  const bool valid = valid_date(year, month, day) && hour <= 23 && minute <= 59 && second <= 59 &&
                     zone_hour <= 23 && zone_minute <= 59;
  return valid ? TimestampForm::VALID : TimestampForm::INVALID;
}

bool is_one_of(std::string_view s, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), s) != words.end();
}

// The tag demands a timestamp, so NONE is an error here as well, whereas a plain scalar with that
// result goes on to become a text.
Value read_timestamp(const std::string& text, const YAML::Mark& mark) {
  if (timestamp_form(text) != TimestampForm::VALID) fail(mark, "invalid date or time: " + text);
  return Value::timestamp(text);
}

}  // namespace

Value resolve_plain_scalar(const std::string& text, const YAML::Mark& mark) {
  // These three lists match exact spellings only: "Yes" is a boolean, "yES" a text.
  if (is_one_of(text, {"", "~", "null", "Null", "NULL"})) return Value();
  if (is_one_of(text, {"yes", "Yes", "YES", "true", "True", "TRUE", "on", "On", "ON"})) {
    return Value(true);
  }
  if (is_one_of(text, {"no", "No", "NO", "false", "False", "FALSE", "off", "Off", "OFF"})) {
    return Value(false);
  }
  // Float forms contain a '.' and integer forms do not, so no text fits both.
  if (is_float_form(text)) {
    double d = 0.0;
    if (!read_float(text, &d)) fail(mark, "cannot read the number " + text);
    return Value(d);
  }
  if (is_int_form(text)) return Value(read_int(text, mark));
  switch (timestamp_form(text)) {
    case TimestampForm::VALID:
      return Value::timestamp(text);
    case TimestampForm::INVALID:
      // fail() throws, so control does not fall into the next case.
      fail(mark, "invalid date or time: " + text);
    case TimestampForm::NONE:
      break;
  }
  // A lone "=" is the YAML 1.1 value key, which plain data has no use for.
  if (text == "=") fail(mark, "cannot read the value '='");
  return Value(text);
}

Value resolve_tagged_scalar(const std::string& tag, const std::string& text,
                            const YAML::Mark& mark) {
  // A tag without the standard prefix leaves `kind` empty, matches none of the names below and
  // ends in the error on the last line.
  const std::string_view kind = std::string_view(tag).starts_with(TAG_PREFIX)
                                    ? std::string_view(tag).substr(TAG_PREFIX.size())
                                    : std::string_view();
  if (kind == "str") return Value(text);
  // The text is ignored: whatever stands under this tag becomes no value.
  if (kind == "null") return Value();
  if (kind == "bool") {
    // Any mix of capitals is accepted here, unlike in a plain scalar.
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (is_one_of(lower, {"yes", "true", "on"})) return Value(true);
    if (is_one_of(lower, {"no", "false", "off"})) return Value(false);
    fail(mark, "cannot read " + text + " as a boolean");
  }
  if (kind == "int") {
    if (!is_int_form(text)) fail(mark, "cannot read " + text + " as an integer");
    return Value(read_int(text, mark));
  }
  if (kind == "float") {
    double d = 0.0;
    // There is no is_float_form() test first, so "12" under this tag is read as 12.0.
    if (!read_float(text, &d)) fail(mark, "cannot read " + text + " as a float");
    return Value(d);
  }
  if (kind == "timestamp") return read_timestamp(text, mark);
  fail(mark, "unsupported tag " + tag);
}

}  // namespace corvane
