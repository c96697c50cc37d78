/*
 * Writes the text to a temporary file and moves it over the target. The first step to fail sets
 * `cause`, which skips the move, has the temporary file deleted and is what the caller gets.
 */
#include <fmt/format.h>
#include <windows.h>

#include <algorithm>

#include "errors/system_error_text.h"
#include "files/replace_file.h"
#include "files/wide_text.h"
#include "files/write_all.h"

namespace corvane {

namespace {

std::string reason(DWORD error) { return system_error_text(error); }

// The folder part of `path`, with its separator; "" for a bare name.
std::string folder_of(const std::string& path) {
  // Either separator counts: "C:\m/a.prom" splits into "C:\m/" and "a.prom".
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string replace_file(const std::string& path, std::string_view text) {
  // Beside the target, so the move stays on one volume; the process id and
  // a counter keep two writers' names apart.
  static unsigned counter = 0;
  const std::string temporary =
      fmt::format("{}.{}.{}-{}", folder_of(path), name_of(path), GetCurrentProcessId(), ++counter);
  const std::wstring wide_temporary = wide_path(temporary);
  // CREATE_NEW fails if the name is taken, so a file already there is not overwritten, nor
  // deleted, as this returns before the clean-up.
  HANDLE file = CreateFileW(wide_temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return fmt::format("cannot create a file beside it: {}", reason(GetLastError()));
  }
  std::string cause;
  if (const std::string failed = write_all(file, text); !failed.empty()) {
    cause = fmt::format("cannot write: {}", failed);
  }
  // Closed before the move, since the handle shares nothing and would make it fail.
  if (!CloseHandle(file) && cause.empty()) {
    cause = fmt::format("cannot write: {}", reason(GetLastError()));
  }
  // Without MOVEFILE_REPLACE_EXISTING the move fails once the target exists.
  if (cause.empty() && !MoveFileExW(wide_temporary.c_str(), wide_path(path).c_str(),
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    cause = fmt::format("cannot replace it: {}", reason(GetLastError()));
  }
  if (!cause.empty()) DeleteFileW(wide_temporary.c_str());
  return cause;
}

}  // namespace corvane
