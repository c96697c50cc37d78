/*
 * Hands names to and from std::filesystem byte for byte, without conversion or checks.
 */
#include "files/native_path.h"

namespace corvane {

std::filesystem::path native_path(std::string_view utf8) { return std::filesystem::path(utf8); }

std::string utf8_path(const std::filesystem::path& path) { return path.string(); }

}  // namespace corvane
