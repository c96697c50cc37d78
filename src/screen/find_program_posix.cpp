/*
 * Walks the folders of PATH from left to right and gives the first candidate that access() reports
 * as executable for this process.
 */
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "screen/screen_commands.h"

namespace corvane {

std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    // An empty entry is passed over, not read as the current folder: "/a::/b" tries /a and /b.
    if (folder.empty()) continue;
    const std::string candidate = std::string(folder) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

}  // namespace corvane
