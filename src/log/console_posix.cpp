/*
 * Opens a separate stream for standard error and writes a line's parts with writev, resuming after
 * short writes.
 */
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "log/console.h"

namespace corvane {

void prepare_console() {}

std::FILE* open_log_stream() {
  // From 3 up, the copy cannot land on a closed standard descriptor.
  const int copy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return stderr;
  std::FILE* stream = fdopen(copy, "w");
  if (stream == nullptr) {
    close(copy);
    return stderr;
  }
  std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

void write_console_parts(std::FILE* target, std::array<std::string_view, 3> parts) {
  // writev bypasses the stream's buffer, so buffered text must go first.
  std::fflush(target);
  std::array<iovec, 3> vectors;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    vectors[i] = {const_cast<char*>(parts[i].data()), parts[i].size()};
  }
  iovec* next = vectors.data();
  int left = static_cast<int>(vectors.size());
  while (left > 0) {
    const ssize_t written = writev(fileno(target), next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    auto done = static_cast<std::size_t>(written);
    // Lengths 5, 10, 1 with 8 written: the first is passed, the second resumes at byte 3; empty
    // parts are passed too.
    while (left > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --left;
    }
    if (left > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
}

}  // namespace corvane
