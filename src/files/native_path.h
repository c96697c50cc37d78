#ifndef CORVANE_FILES_NATIVE_PATH_H_
#define CORVANE_FILES_NATIVE_PATH_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane {

// File names inside corvane are UTF-8 text. std::filesystem and the file
// streams take a narrow name in the system's own code page, which on Windows
// is not UTF-8; these two convert at that boundary. Elsewhere the bytes pass
// unchanged.
std::filesystem::path native_path(std::string_view utf8);
std::string utf8_path(const std::filesystem::path& path);

}  // namespace corvane

#endif  // CORVANE_FILES_NATIVE_PATH_H_
