#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/append_file.h"

namespace corvane {

std::string append_to_file(const std::string& path, std::string_view first_line,
                           std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
  if (fd < 0) return std::strerror(errno);
  std::string cause;
  struct stat status {};
  std::string buffer;
  if (::fstat(fd, &status) == 0 && status.st_size == 0) {
    buffer.reserve(first_line.size() + text.size());
    buffer.append(first_line).append(text);
    text = buffer;
  }
  // One write: with O_APPEND it lands whole at the end; a short one is
  // finished so that a row is never cut.
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      cause = std::strerror(n < 0 ? errno : ENOSPC);
      break;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0 && cause.empty()) cause = std::strerror(errno);
  return cause;
}

}  // namespace corvane
