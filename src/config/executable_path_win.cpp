#include <windows.h>

#include <filesystem>
#include <string>

#include "config/executable_path.h"
#include "errors/error.h"
#include "errors/system_error_text.h"
#include "files/native_path.h"

namespace corvane {

std::string executable_path() {
  // The path has no fixed limit (a "\\?\" path may be much longer than
  // MAX_PATH); a buffer that was filled to the brim may have cut it short.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) {
      throw Error("Cannot find the path of the running program: " +
                  system_error_text(GetLastError()) + ".");
    }
    if (length < size) return utf8_path(std::filesystem::path(buffer.substr(0, length)));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace corvane
