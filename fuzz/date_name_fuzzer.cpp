// Matches the date pattern of a playlist against a file name and reads the
// date it carries. The first byte of the input picks one of a few patterns
// of the kinds people write (or, for the last choice, takes the pattern from
// the input up to its first line feed); the rest is the file's path.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "fuzz_check.h"
#include "playlist/file_name_date.h"
#include "playlist/playlist.h"
#include "text/regex.h"

namespace {

using namespace corvane;
using namespace std::chrono;

const char* const PATTERNS[] = {
    DEFAULT_FILENAME_WITH_A_DATE_PATTERN,
    R"(^(?P<day>\d\d)\.(?P<month>\d\d)\.(?P<year>\d{4}))",
    R"((\d+)_(\d+)_(\d+))",
    R"((\d\d)(\d\d)(\d\d\d\d)?)",
    R"((\d\d)-(\d\d))",
    R"((\w+)-(\w+)-(\w+))",
    R"(.*?(\d\d)-(\d\d)-(\d\d\d\d))",
    R"((\d\d)-(\d\d)-\K(\d\d\d\d))",
};
constexpr std::size_t DEFAULT_PATTERN = 0;
constexpr std::size_t CUSTOM_PATTERN = std::size(PATTERNS);

const Regex& pattern(std::size_t index) {
  static const std::vector<Regex> compiled = [] {
    std::vector<Regex> list;
    for (const char* p : PATTERNS) list.emplace_back(p);
    return list;
  }();
  return compiled[index];
}

// The date of a name that begins with dd-mm-yyyy in ASCII digits, read
// independently of the code under test.
std::optional<year_month_day> ascii_date(std::string_view name) {
  if (name.size() < 10 || name[2] != '-' || name[5] != '-') return std::nullopt;
  int n[8], k = 0;
  for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    n[k++] = name[i] - '0';
  }
  return year_month_day{year(n[4] * 1000 + n[5] * 100 + n[6] * 10 + n[7]),
                        month(static_cast<unsigned>(n[2] * 10 + n[3])),
                        day(static_cast<unsigned>(n[0] * 10 + n[1]))};
}

// Whether no match can start at `name`'s first byte: an ASCII character that
// is no digit, or a byte that cannot begin a UTF-8 character.
bool cannot_start_a_digit(std::string_view name) {
  if (name.empty()) return true;
  const auto c = static_cast<unsigned char>(name[0]);
  if (c < 0x80) return c < '0' || c > '9';
  return (c >= 0x80 && c <= 0xBF) || c >= 0xF8;
}

void check(const Regex& regex, std::string_view path, bool is_default) {
  const FileNameDate read = file_name_date(regex, path);
  const std::optional<year_month_day>& date = read.date;
  // A name gives a date or a reason to skip it, never both.
  FUZZ_CHECK(!(date && !read.problem.empty()));
  if (!read.problem.empty()) {
    if (is_default) {
      // The default pattern skips only names that begin with an impossible date.
      const auto expected = ascii_date(path.substr(path.rfind('/') + 1));
      FUZZ_CHECK(!expected || !expected->ok() || expected->year() < year(1));
    }
    return;
  }
  if (date) FUZZ_CHECK(date->ok() && date->year() >= year(1) && date->year() <= year(9999));
  if (!is_default) return;
  const std::string_view name = path.substr(path.rfind('/') + 1);
  if (cannot_start_a_digit(name)) FUZZ_CHECK(!date);
  // An impossible date was skipped above: what is left reads as written.
  if (const auto expected = ascii_date(name)) FUZZ_CHECK(date == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t choice = data[0] % (CUSTOM_PATTERN + 1);
  if (choice < CUSTOM_PATTERN) {
    check(pattern(choice), input, choice == DEFAULT_PATTERN);
    return 0;
  }
  const auto end = input.find('\n');
  if (end == std::string_view::npos) return 0;
  std::optional<Regex> custom;
  try {
    custom.emplace(std::string(input.substr(0, end)));
  } catch (const ValueError&) {
    return 0;
  }
  check(*custom, input.substr(end + 1), false);
  return 0;
}
