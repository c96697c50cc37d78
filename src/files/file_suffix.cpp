#include "files/file_suffix.h"

namespace corvane {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares in place rather than lower-casing a copy: the folder listings
// call this for every name of folders that may hold a hundred thousand.
bool ends_with_lowered(std::string_view name, std::string_view suffix) {
  if (suffix.size() > name.size()) return false;
  const std::size_t start = name.size() - suffix.size();
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (ascii_lower(name[start + i]) != suffix[i]) return false;
  }
  return true;
}

}  // namespace

bool has_suffix_lowered(std::string_view name, const std::vector<std::string>& suffixes) {
  for (const auto& suffix : suffixes) {
    if (ends_with_lowered(name, suffix)) return true;
  }
  return false;
}

}  // namespace corvane
