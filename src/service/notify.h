#ifndef CORVANE_SERVICE_NOTIFY_H_
#define CORVANE_SERVICE_NOTIFY_H_

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/run_events.h"
#include "loop/asio.h"

namespace corvane {

// Messages to the service manager that started the program (systemd's
// notification protocol: each message one datagram of "KEY=value" lines on
// the Unix socket named by NOTIFY_SOCKET; a name starting with '@' is an
// abstract socket). Written out here rather than taken from libsystemd: it
// is a dozen lines, and the program then needs no library that machines
// without systemd lack.
//
// Without a socket nothing is sent. Sending never blocks and never fails
// the run: a message that cannot go out is dropped.
//
// As a sink of the run's reports: READY=1 once the first item plays or the
// player waits with nothing to play, a STATUS= per item and while it
// waits, STOPPING=1 when the run stops, and WATCHDOG=1 while the run lasts
// (run()) when a watchdog interval is given.
class ServiceNotifier final : public RunEvents {
 public:
  // `socket` as NOTIFY_SOCKET gives it; empty for none. `watchdog`: how
  // often the service manager wants to hear WATCHDOG=1; none for never.
  explicit ServiceNotifier(std::string socket = {},
                           std::optional<std::chrono::microseconds> watchdog = {});
  // From NOTIFY_SOCKET, WATCHDOG_USEC and WATCHDOG_PID of this process.
  static ServiceNotifier from_environment();

  bool enabled() const { return !_socket.empty(); }

  // "READY=1", the first time only: the program does its work.
  void ready();
  // "STATUS=<text>", with control characters and bytes that are not UTF-8
  // escaped as in the log (escape_for_status).
  void status(std::string_view text) const;
  // "WATCHDOG=1": the event loop still turns.
  void watchdog() const;
  // "STOPPING=1": the program is ending.
  void stopping() override;

  // "Playing <name> (<seconds> s) from <playlist>; next rebuild <time>".
  void item_started(const ItemStarted& item) override;
  // "Waiting for files to play".
  void idle() override;
  // watchdog_coro for the interval given; returns at once without one.
  asio::awaitable<void> run() override;

  // Sends `message` as one datagram; whether it went out.
  bool send(std::string_view message) const;

 private:
  std::string _socket;
  std::optional<std::chrono::microseconds> _watchdog;
  bool _ready_sent = false;
};

// The status of a playing item: "Playing clip.mp4 (30 s) from PRIMARY; next
// rebuild 12:00", with the file name of `path` and whole seconds.
std::string playing_status(std::string_view path, double seconds, std::string_view playlist,
                           std::chrono::minutes next_rebuild);

// The first of the daily `times` (since midnight) after `now`, else the
// earliest of them (tomorrow's). `times` must not be empty.
std::chrono::minutes next_daily_time(const std::vector<std::chrono::minutes>& times,
                                     std::chrono::microseconds now);

// The interval within which the service manager wants to hear WATCHDOG=1:
// WATCHDOG_USEC (a whole number of microseconds above 0) when WATCHDOG_PID
// is absent or names `self`; none otherwise.
std::optional<std::chrono::microseconds> watchdog_interval(const char* usec, const char* pid,
                                                           long long self);

// The same from this process's environment.
std::optional<std::chrono::microseconds> watchdog_interval_from_environment();

// Sends WATCHDOG=1 at once and then every half `interval`, for ever, on the
// event loop: when the loop is held up, the messages stop and the service
// manager ends the program.
asio::awaitable<void> watchdog_coro(const ServiceNotifier& notifier,
                                    std::chrono::microseconds interval);

}  // namespace corvane

#endif  // CORVANE_SERVICE_NOTIFY_H_
