#ifndef CORVANE_PROGRAM_STOP_REQUESTS_H_
#define CORVANE_PROGRAM_STOP_REQUESTS_H_

#include <boost/asio/io_context.hpp>
#include <functional>
#include <memory>

#include "loop/asio.h"

namespace corvane {

// The system's requests that the run end: the console interrupt (Ctrl+C,
// SIGINT), and the other stops (SIGTERM, SIGHUP, SIGALRM, SIGVTALRM; on
// Windows Ctrl+Break, and a closed console, a logoff or a shutdown). One
// implementation per platform (stop_requests_posix.cpp,
// stop_requests_win.cpp).
//
// From construction on, a request no longer ends the process: it is held
// until listen() hands it to the event loop. After the first request the
// run is expected to end; on Windows a closed console, a logoff or a
// shutdown ends the process as soon as it has been answered, so that answer
// waits (a few seconds at most) until this object is destroyed, which is to
// come once the run has finished its stop. On POSIX systems SIGPIPE is
// ignored from construction on, so that a closed standard error or a peer
// that closes its socket makes the write fail instead of ending the run;
// so are SIGUSR1 and SIGUSR2, with the debug line "Ignoring SIGUSR1." (or
// SIGUSR2) for each one that comes while the loop listens (held ones
// included). Only one object may exist at a time.
class StopRequests {
 public:
  // Called with whether the request was the console interrupt.
  using Handler = std::function<void(bool interrupt)>;
  class Listening;

  StopRequests();
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

  // Calls `on_stop` on `loop` (from its run()) once, for the first request,
  // one held since construction included, as long as the returned object
  // lives; it must be destroyed before `loop`. Later requests are dropped;
  // once it is gone, a request on POSIX systems gets the system's default
  // handling again.
  [[nodiscard]] Listening listen(asio::io_context& loop, Handler on_stop);

 private:
  void stop_listening();

  struct State;
  std::unique_ptr<State> _state;
};

class StopRequests::Listening {
 public:
  ~Listening() { _requests.stop_listening(); }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;

 private:
  friend class StopRequests;
  explicit Listening(StopRequests& requests) : _requests(requests) {}
  StopRequests& _requests;
};

}  // namespace corvane

#endif  // CORVANE_PROGRAM_STOP_REQUESTS_H_
