#ifndef CORVANE_TESTING_MANAGER_SOCKET_H_
#define CORVANE_TESTING_MANAGER_SOCKET_H_

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace corvane::testing {

// A datagram socket standing for the service manager's, bound to a path in
// a temporary folder or, for a name starting with '@', to an abstract name.
class ManagerSocket {
 public:
  explicit ManagerSocket(std::string name) : _name(std::move(name)) {
    _fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, _name.data(), _name.size());
    if (_name.front() == '@') address.sun_path[0] = '\0';
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + _name.size() +
                                               (_name.front() == '@' ? 0 : 1));
    _bound = ::bind(_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  }
  ~ManagerSocket() { ::close(_fd); }
  ManagerSocket(const ManagerSocket&) = delete;
  ManagerSocket& operator=(const ManagerSocket&) = delete;

  bool bound() const { return _bound; }
  const std::string& name() const { return _name; }

  // Every datagram received since the last call, one message each.
  std::vector<std::string> received() {
    std::vector<std::string> out;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
      if (n < 0) break;
      out.emplace_back(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  std::string _name;
  int _fd = -1;
  bool _bound = false;
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_MANAGER_SOCKET_H_
