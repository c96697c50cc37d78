/*
 * Cuts a file name down to the part before its first dot, drops the spaces at its end and compares
 * what is left with the reserved words.
 */
#include "files/device_name.h"

#include <array>
#include <cstddef>

namespace corvane {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only `a` is raised to capitals, so `b` must be given in capitals.
bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != b[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view windows_device_name(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  const std::size_t end = stem.find_last_not_of(' ');
  // A stem that is empty or all spaces, as in ".mp4", becomes empty and matches nothing.
  stem = end == std::string_view::npos ? std::string_view() : stem.substr(0, end + 1);
  static constexpr std::array<std::string_view, 4> words = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view word : words) {
    if (same_letters(stem, word)) return stem;
  }
  // The length test comes first, so stem[3] exists; "COM10" fails it with five characters.
  if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9' &&
      (same_letters(stem.substr(0, 3), "COM") || same_letters(stem.substr(0, 3), "LPT"))) {
    return stem;
  }
  return {};
}

}  // namespace corvane
