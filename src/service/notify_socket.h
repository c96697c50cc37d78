#ifndef CORVANE_SERVICE_NOTIFY_SOCKET_H_
#define CORVANE_SERVICE_NOTIFY_SOCKET_H_

#include <string>
#include <string_view>

namespace corvane {

// Sends `message` as one datagram to the service manager's socket `socket`
// (a path, or '@' and an abstract name), without blocking; whether it went
// out. Systems without such a service manager send nothing.
bool send_datagram(const std::string& socket, std::string_view message);

// This process's id, as the service manager names it.
long long current_process_id();

}  // namespace corvane

#endif  // CORVANE_SERVICE_NOTIFY_SOCKET_H_
