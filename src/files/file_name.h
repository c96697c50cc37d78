#ifndef CORVANE_FILES_FILE_NAME_H_
#define CORVANE_FILES_FILE_NAME_H_

#include <string_view>

#include "defaults/platform.h"

namespace corvane {

// The separators of path components: Windows takes '\' beside '/'; on other
// systems '\' is an ordinary character of a name.
constexpr std::string_view path_separators(Platform platform) {
  return platform == Platform::WINDOWS ? "/\\" : "/";
}

// The separator that the system's own paths use.
constexpr char preferred_separator(Platform platform = current_platform()) {
  return platform == Platform::WINDOWS ? '\\' : '/';
}

// The last component of `path`: the file's own name. Looked for from the
// end one character at a time: find_last_of would search the separators
// for every character, and this runs for every file of every listing.
constexpr std::string_view file_name_of(std::string_view path,
                                        Platform platform = current_platform()) {
  const bool backslash = platform == Platform::WINDOWS;
  std::size_t start = path.size();
  while (start > 0 && path[start - 1] != '/' && !(backslash && path[start - 1] == '\\')) --start;
  return path.substr(start);
}

}  // namespace corvane

#endif  // CORVANE_FILES_FILE_NAME_H_
