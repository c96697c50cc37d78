/*
 * Tells a service manager how the run is doing, as short datagrams to the socket named in
 * NOTIFY_SOCKET. The first item or idle wait reports ready and then a status; later ones change
 * only the status. run() repeats the watchdog message when the environment asked for one, and
 * otherwise ends at once.
 */
#include "service/notify.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <cstdlib>

#include "clock/clock_time.h"
#include "files/file_name.h"
#include "log/escape.h"
#include "service/notify_socket.h"

namespace corvane {

namespace {

std::optional<long long> whole_number(const char* text) {
  // strtoll would accept leading spaces and a sign, so " 5" and "-5" are refused here; "12s" is
  // refused below because text is left over.
  if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an old error would otherwise look
  // like one.
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return value;
}

}  // namespace

ServiceNotifier::ServiceNotifier(std::string socket,
                                 std::optional<std::chrono::microseconds> watchdog)
    : _socket(std::move(socket)), _watchdog(watchdog) {}

ServiceNotifier ServiceNotifier::from_environment() {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  // A std::string cannot be built from null, so an unset variable becomes an empty name.
  return ServiceNotifier(socket != nullptr ? socket : "", watchdog_interval_from_environment());
}

void ServiceNotifier::ready() {
  if (_ready_sent) return;
  // Keeps READY=1 to a single message however many items start.
  _ready_sent = true;
  send("READY=1");
}

void ServiceNotifier::status(std::string_view text) const {
  send("STATUS=" + escape_for_status(text));
}

void ServiceNotifier::watchdog() const { send("WATCHDOG=1"); }

void ServiceNotifier::stopping() { send("STOPPING=1"); }

void ServiceNotifier::item_started(const ItemStarted& item) {
  ready();
  status(playing_status(item.path, item.seconds, item.playlist, item.next_rebuild));
}

void ServiceNotifier::idle() {
  ready();
  status("Waiting for files to play");
}

asio::awaitable<void> ServiceNotifier::run() {
  if (_watchdog) co_await watchdog_coro(*this, *_watchdog);
}

bool ServiceNotifier::send(std::string_view message) const {
  return send_datagram(_socket, message);
}

std::string playing_status(std::string_view path, double seconds, std::string_view playlist,
                           std::chrono::minutes next_rebuild) {
  const std::string_view name = file_name_of(path);
  // The cast cuts the fraction off: 90.75 shows as 90 s.
  return fmt::format("Playing {} ({} s) from {}; next rebuild {}", name,
                     static_cast<long long>(seconds), playlist, format_clock_time(next_rebuild));
}

std::chrono::minutes next_daily_time(const std::vector<std::chrono::minutes>& times,
                                     std::chrono::microseconds now) {
  std::optional<std::chrono::minutes> next;
  // The list must not be empty, but it may be unsorted.
  std::chrono::minutes earliest = times.front();
  for (const auto t : times) {
    earliest = std::min(earliest, t);
    // A time equal to now counts as past. With 08:00 and 20:00, 09:00 gives 20:00, while 20:00
    // itself gives 08:00, the earliest of the next day.
    if (t > now && (!next || t < *next)) next = t;
  }
  return next.value_or(earliest);
}

std::optional<std::chrono::microseconds> watchdog_interval(const char* usec, const char* pid,
                                                           long long self) {
  const auto interval = whole_number(usec);
  if (!interval || *interval <= 0) return std::nullopt;
  // Without a pid the interval applies to any process; with one, only to the process it names, so
  // a child that inherits the variables gets none.
  if (pid != nullptr) {
    const auto owner = whole_number(pid);
    if (!owner || *owner != self) return std::nullopt;
  }
  return std::chrono::microseconds(*interval);
}

std::optional<std::chrono::microseconds> watchdog_interval_from_environment() {
  return watchdog_interval(std::getenv("WATCHDOG_USEC"), std::getenv("WATCHDOG_PID"),
                           current_process_id());
}

asio::awaitable<void> watchdog_coro(const ServiceNotifier& notifier,
                                    std::chrono::microseconds interval) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    notifier.watchdog();
    // Half the interval leaves room for a late wake-up: 30 seconds means a message every 15, the
    // first one at once.
    timer.expires_after(interval / 2);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

}  // namespace corvane
