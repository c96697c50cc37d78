/*
 * Appends to a file through a handle that lives for this one call, and turns a failure of any step
 * into text instead of throwing it.
 */
#include <windows.h>

#include "errors/system_error_text.h"
#include "files/append_file.h"
#include "files/wide_text.h"
#include "files/write_all.h"

namespace corvane {

std::string append_to_file(const std::string& path, std::string_view first_line,
                           std::string_view text) {
  // FILE_SHARE_DELETE lets the file be renamed while it is open.
  HANDLE file = CreateFileW(wide_path(path).c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return system_error_text(GetLastError());
  std::string buffer;
  LARGE_INTEGER size{};
  // When the size cannot be read, the file counts as not empty and first_line is left out.
  if (GetFileSizeEx(file, &size) && size.QuadPart == 0) {
    buffer.append(first_line).append(text);
    text = buffer;
  }
  std::string cause = write_all(file, text);
  // A failed write is reported ahead of a failed close.
  if (!CloseHandle(file) && cause.empty()) cause = system_error_text(GetLastError());
  return cause;
}

}  // namespace corvane
