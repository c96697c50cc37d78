#include <pthread.h>
#include <signal.h>

#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <memory>
#include <utility>

#include "loop/asio.h"
#include "program/stop_requests.h"

namespace corvane {

namespace {

// The console interrupt, the service manager's stop, and a closed terminal.
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

// The stop signals stay blocked, and so pending, from construction until
// the loop's handler for them is in place.
struct StopRequests::State {
  sigset_t previous;
  bool held = true;
  std::unique_ptr<asio::signal_set> signals;

  void release() {
    if (held) pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    held = false;
  }
};

StopRequests::StopRequests() : _state(std::make_unique<State>()) {
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t stop;
  sigemptyset(&stop);
  for (int number : STOP_SIGNALS) sigaddset(&stop, number);
  pthread_sigmask(SIG_BLOCK, &stop, &_state->previous);
}

StopRequests::~StopRequests() { _state->release(); }

StopRequests::Listening StopRequests::listen(asio::io_context& loop, Handler on_stop) {
  _state->signals = std::make_unique<asio::signal_set>(loop);
  for (int number : STOP_SIGNALS) _state->signals->add(number);
  _state->signals->async_wait(
      [on_stop = std::move(on_stop)](const boost::system::error_code& error, int number) {
        if (!error) on_stop(number == SIGINT);
      });
  // A signal held until now comes in at once, to the handler just set.
  _state->release();
  return Listening(*this);
}

void StopRequests::stop_listening() { _state->signals.reset(); }

}  // namespace corvane
