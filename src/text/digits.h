#ifndef CORVANE_TEXT_DIGITS_H_
#define CORVANE_TEXT_DIGITS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

// The value of `text` read as a run of decimal digits in UTF-8: the ASCII
// digits 0 to 9 and every other Unicode decimal digit (Arabic-Indic,
// Devanagari, fullwidth and so on), which is what \d of a regular expression
// matches. Values above UINT64_MAX read as UINT64_MAX. Gives nothing when
// `text` is empty or holds anything else, signs and blanks included.
std::optional<uint64_t> parse_decimal_digits(std::string_view text);

// The number of decimal digits in `text` when it consists of decimal digits
// only (as above), else nothing.
std::optional<std::size_t> count_decimal_digits(std::string_view text);

}  // namespace corvane

#endif  // CORVANE_TEXT_DIGITS_H_
