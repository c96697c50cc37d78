#include <windows.h>

#include <string>

#include "errors/system_error_text.h"

namespace corvane {

namespace {

// The message in UTF-8, the text of the log. (The conversions of the file
// calls live with them in files/; this room stays below that one.)
std::string utf8_message(const std::wstring& message) {
  if (message.empty()) return {};
  const int size = static_cast<int>(message.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, message.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, message.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

}  // namespace

std::string system_error_text(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0) return "error " + std::to_string(code);
  std::wstring message(text, length);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return utf8_message(message);
}

}  // namespace corvane
