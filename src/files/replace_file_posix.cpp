/*
 * Writes the text to a temporary file and renames it over the target once writing and closing have
 * succeeded. The first failure is kept in `cause`; it prevents the rename and has the temporary
 * file removed.
 */
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "files/replace_file.h"

namespace corvane {

std::string replace_file(const std::string& path, std::string_view text) {
  // Beside the target, so the rename stays on one file system.
  const std::filesystem::path target(path);
  // For "/m/a.prom" this is "/m/.a.prom.XXXXXX"; mkstemp replaces the X's in place.
  std::string temporary =
      (target.parent_path() / fmt::format(".{}.XXXXXX", target.filename().string())).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return fmt::format("cannot create a file beside it: {}", std::strerror(errno));
  std::string cause;
  ::fchmod(fd, 0644);
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk.
      cause = fmt::format("cannot write: {}", std::strerror(n < 0 ? errno : ENOSPC));
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // close may report a delayed write error, but an earlier cause takes precedence.
  if (::close(fd) != 0 && cause.empty()) {
    cause = fmt::format("cannot write: {}", std::strerror(errno));
  }
  if (cause.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) {
    cause = fmt::format("cannot replace it: {}", std::strerror(errno));
  }
  if (!cause.empty()) ::unlink(temporary.c_str());
  return cause;
}

}  // namespace corvane
