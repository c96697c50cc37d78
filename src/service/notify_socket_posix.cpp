/*
 * Opens a socket for each message and closes it after one send, so nothing is kept between calls
 * and a false return is the sole trace of a failure.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "service/notify_socket.h"

namespace corvane {

bool send_datagram(const std::string& socket, std::string_view message) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Rejects a lone "/" or "@" and leaves room for the terminating zero: of Linux's 108 bytes, a
  // name may fill 107.
  if (socket.size() < 2 || socket.size() >= sizeof(address.sun_path)) return false;
  if (socket.front() != '/' && socket.front() != '@') return false;
  std::memcpy(address.sun_path, socket.data(), socket.size());
  // An abstract name starts with a zero byte and is not terminated.
  if (socket.front() == '@') address.sun_path[0] = '\0';
  // "/run/n" counts 7 bytes with its zero; "@abc" counts 4, as a counted zero would become part of
  // an abstract name.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket.size() +
                                             (socket.front() == '@' ? 0 : 1));
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const ssize_t sent = ::sendto(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), length);
  ::close(fd);
  return sent == static_cast<ssize_t>(message.size());
}

long long current_process_id() { return ::getpid(); }

}  // namespace corvane
