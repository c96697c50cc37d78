/*
 * Feeds WriteFile from a shrinking view until nothing is left.
 */
#include <windows.h>

#include <algorithm>

#include "errors/system_error_text.h"
#include "files/write_all.h"

namespace corvane {

std::string write_all(FileHandle file, std::string_view text) {
  while (!text.empty()) {
    DWORD n = 0;
    // The cap keeps the size within a DWORD; 3 MiB takes at least three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 20));
    if (!WriteFile(file, text.data(), chunk, &n, nullptr) || n == 0) {
      return system_error_text(GetLastError());
    }
    text.remove_prefix(n);
  }
  return {};
}

}  // namespace corvane
