#include <windows.h>

#include "files/native_path.h"
#include "files/wide_text.h"

namespace corvane {

namespace {

// Beyond this many characters a path needs the "\\?\" prefix (MAX_PATH less
// room for a file name appended by the system).
constexpr std::size_t LONG_PATH = 240;

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::wstring wide_text(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), length);
  return out;
}

std::string utf8_text(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

std::wstring wide_path(std::string_view utf8) {
  std::wstring path = wide_text(utf8);
  if (path.size() < LONG_PATH || path.starts_with(L"\\\\?\\")) return path;
  // The prefix turns off the system's reading of '/' as a separator.
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  const bool drive = path.size() >= 3 && path[1] == L':' && is_separator(path[2]);
  if (drive) return L"\\\\?\\" + path;
  if (path.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + path.substr(2);
  return path;  // relative: the prefix would not apply
}

std::filesystem::path native_path(std::string_view utf8) {
  return std::filesystem::path(wide_path(utf8));
}

std::string utf8_path(const std::filesystem::path& path) {
  std::wstring_view text = path.native();
  if (text.starts_with(L"\\\\?\\UNC\\")) return "\\\\" + utf8_text(text.substr(8));
  if (text.starts_with(L"\\\\?\\")) text.remove_prefix(4);
  return utf8_text(text);
}

}  // namespace corvane
