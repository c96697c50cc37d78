/*
 * Matches a lower-cased copy of the name against the shared endings, so an ending that holds an
 * ASCII capital can never match.
 */
#include "watchers/watchers.h"

namespace corvane {

std::vector<std::string> CorvaneSourceWatcher::allowed_extensions;

bool CorvaneSourceWatcher::should_watch_file(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& extension : allowed_extensions) {
    if (lower.ends_with(extension)) return true;
  }
  return false;
}

}  // namespace corvane
