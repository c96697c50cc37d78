#include "text/digits.h"

#include <algorithm>
#include <array>
#include <limits>

namespace corvane {

namespace {

// The digit zero of every run of Unicode decimal digits (general category
// Nd, Unicode 14.0, the version of the PCRE2 in use). Unicode keeps each run
// as ten consecutive code points, zero to nine, so a digit's value is its
// distance from the zero before it.
constexpr std::array<char32_t, 66> DIGIT_ZEROS = {
    0x0030,  0x0660,  0x06F0,  0x07C0,  0x0966,  0x09E6,  0x0A66,  0x0AE6,  0x0B66,  0x0BE6,
    0x0C66,  0x0CE6,  0x0D66,  0x0DE6,  0x0E50,  0x0ED0,  0x0F20,  0x1040,  0x1090,  0x17E0,
    0x1810,  0x1946,  0x19D0,  0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,
    0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30, 0x11066,
    0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0,
    0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x16A60, 0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8, 0x1D7E2,
    0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E950, 0x1FBF0,
};

// Decodes one UTF-8 character at the start of `text` into `c` and gives its
// length in bytes, or 0 when the bytes are not valid UTF-8.
std::size_t decode_utf8(std::string_view text, char32_t& c) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length;
  char32_t min;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

// The value of the decimal digit `c`, or -1 when it is none.
int digit_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  auto after = std::upper_bound(DIGIT_ZEROS.begin(), DIGIT_ZEROS.end(), c);
  if (after == DIGIT_ZEROS.begin()) return -1;
  const char32_t zero = *(after - 1);
  return c - zero < 10 ? static_cast<int>(c - zero) : -1;
}

// Calls `each(value)` for every digit of `text`; false when `text` is empty
// or holds a character that is no decimal digit.
template <typename Each>
bool for_each_digit(std::string_view text, Each each) {
  if (text.empty()) return false;
  while (!text.empty()) {
    char32_t c;
    const std::size_t length = decode_utf8(text, c);
    if (length == 0) return false;
    const int value = digit_value(c);
    if (value < 0) return false;
    each(value);
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace

std::optional<uint64_t> parse_decimal_digits(std::string_view text) {
  constexpr uint64_t MAX = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  const bool ok = for_each_digit(text, [&](int digit) {
    const auto d = static_cast<uint64_t>(digit);
    value = value > (MAX - d) / 10 ? MAX : value * 10 + d;
  });
  if (!ok) return std::nullopt;
  return value;
}

std::optional<std::size_t> count_decimal_digits(std::string_view text) {
  std::size_t count = 0;
  if (!for_each_digit(text, [&](int) { ++count; })) return std::nullopt;
  return count;
}

}  // namespace corvane
