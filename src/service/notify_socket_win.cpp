// Windows has no service manager that listens for these messages; corvane
// runs there as a task at log-on, not as a service.

#include <windows.h>

#include "service/notify_socket.h"

namespace corvane {

bool send_datagram(const std::string&, std::string_view) { return false; }

long long current_process_id() { return static_cast<long long>(GetCurrentProcessId()); }

}  // namespace corvane
