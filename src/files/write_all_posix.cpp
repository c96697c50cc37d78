/*
 * Calls write until the view is empty.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/write_all.h"

namespace corvane {

std::string write_all(FileHandle file, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(file, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // A zero return sets no errno, so ENOSPC stands in and the loop ends.
    if (n <= 0) return std::strerror(n < 0 ? errno : ENOSPC);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace corvane
