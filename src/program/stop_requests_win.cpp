#include <windows.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "loop/asio.h"
#include "program/stop_requests.h"

namespace corvane {

namespace {

// How long the answer to a closed console, a logoff or a shutdown waits for
// the run to finish its stop; Windows ends the process anyway after about
// five seconds.
constexpr DWORD FINISH_WAIT_MS = 4000;

// Windows calls the console handler on a thread of its own and gives it no
// pointer of ours, so what it shares with the run lives here, for the whole
// process.
struct Shared {
  std::mutex mutex;
  std::optional<bool> request;  // the first request: whether it was Ctrl+C
  std::optional<asio::io_context::executor_type> loop;
  StopRequests::Handler on_stop;
  // Set when the run has finished its stop; never closed, as a handler
  // may still wait on it while the process ends.
  HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

Shared& shared() {
  static Shared s;
  return s;
}

// Called with the mutex held, once there is a request and a loop.
void deliver(Shared& s) {
  asio::post(*s.loop, [on_stop = s.on_stop, interrupt = *s.request] { on_stop(interrupt); });
}

void request(bool interrupt) {
  Shared& s = shared();
  const std::lock_guard lock(s.mutex);
  if (s.request) return;
  s.request = interrupt;
  if (s.loop) deliver(s);
}

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      request(event == CTRL_C_EVENT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      request(false);
      // Windows ends the process as soon as this returns; the run first
      // finishes its stop and says goodbye in the log.
      WaitForSingleObject(shared().finished, FINISH_WAIT_MS);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// Everything lives in the process-wide record that the console handler reads.
struct StopRequests::State {};

StopRequests::StopRequests() : _state(std::make_unique<State>()) {
  Shared& s = shared();
  {
    const std::lock_guard lock(s.mutex);
    s.request.reset();
    ResetEvent(s.finished);
  }
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

StopRequests::~StopRequests() {
  SetConsoleCtrlHandler(on_console_event, FALSE);
  SetEvent(shared().finished);
}

StopRequests::Listening StopRequests::listen(asio::io_context& loop, Handler on_stop) {
  Shared& s = shared();
  const std::lock_guard lock(s.mutex);
  s.loop = loop.get_executor();
  s.on_stop = std::move(on_stop);
  if (s.request) deliver(s);
  return Listening(*this);
}

void StopRequests::stop_listening() {
  Shared& s = shared();
  const std::lock_guard lock(s.mutex);
  s.loop.reset();
  s.on_stop = nullptr;
}

}  // namespace corvane
