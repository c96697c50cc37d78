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

// The last component of `path`: the file's own name.
constexpr std::string_view file_name_of(std::string_view path,
                                        Platform platform = current_platform()) {
  const auto at = path.find_last_of(path_separators(platform));
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

}  // namespace corvane

#endif  // CORVANE_FILES_FILE_NAME_H_
