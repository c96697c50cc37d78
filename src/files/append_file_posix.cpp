#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/append_file.h"
#include "files/write_all.h"

namespace corvane {

std::string append_to_file(const std::string& path, std::string_view first_line,
                           std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
  if (fd < 0) return std::strerror(errno);
  struct stat status {};
  std::string buffer;
  if (::fstat(fd, &status) == 0 && status.st_size == 0) {
    buffer.reserve(first_line.size() + text.size());
    buffer.append(first_line).append(text);
    text = buffer;
  }
  // One write: with O_APPEND it lands whole at the end; a short one is
  // finished so that a row is never cut.
  std::string cause = write_all(fd, text);
  if (::close(fd) != 0 && cause.empty()) cause = std::strerror(errno);
  return cause;
}

}  // namespace corvane
