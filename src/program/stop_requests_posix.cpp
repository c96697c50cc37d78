#include <pthread.h>
#include <signal.h>

#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <memory>
#include <utility>

#include "log/log.h"
#include "loop/asio.h"
#include "program/stop_requests.h"

namespace corvane {

namespace {

// The console interrupt, the service manager's stop, a closed terminal,
// and the timers' signals, which nothing in corvane sets: one sent by
// someone else asks for the end of the run as SIGTERM does.
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGVTALRM};

// Signals that tools send to ask a daemon for something it does not do
// (SIGUSR1: reopen the logs, which go to standard error): they are ignored.
constexpr int IGNORED_SIGNALS[] = {SIGUSR1, SIGUSR2};

void ignore_ignored_signals() {
  for (int number : IGNORED_SIGNALS) std::signal(number, SIG_IGN);
}

// Writes the debug line of each ignored signal, for as long as `signals`
// lives.
void keep_ignoring(asio::signal_set& signals) {
  signals.async_wait([&signals](const boost::system::error_code& error, int number) {
    if (error) return;
    logger().debug(number == SIGUSR1 ? "Ignoring SIGUSR1." : "Ignoring SIGUSR2.");
    keep_ignoring(signals);
  });
}

}  // namespace

// The stop signals and the ignored ones stay blocked, and so pending, from
// construction until the loop's handlers for them are in place.
struct StopRequests::State {
  sigset_t previous;
  bool held = true;
  std::unique_ptr<asio::signal_set> signals;
  std::unique_ptr<asio::signal_set> ignored;

  void release() {
    if (held) pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    held = false;
  }
};

StopRequests::StopRequests() : _state(std::make_unique<State>()) {
  std::signal(SIGPIPE, SIG_IGN);
  ignore_ignored_signals();
  sigset_t held;
  sigemptyset(&held);
  for (int number : STOP_SIGNALS) sigaddset(&held, number);
  for (int number : IGNORED_SIGNALS) sigaddset(&held, number);
  pthread_sigmask(SIG_BLOCK, &held, &_state->previous);
}

StopRequests::~StopRequests() { _state->release(); }

StopRequests::Listening StopRequests::listen(asio::io_context& loop, Handler on_stop) {
  _state->signals = std::make_unique<asio::signal_set>(loop);
  for (int number : STOP_SIGNALS) _state->signals->add(number);
  _state->signals->async_wait(
      [on_stop = std::move(on_stop)](const boost::system::error_code& error, int number) {
        if (!error) on_stop(number == SIGINT);
      });
  _state->ignored = std::make_unique<asio::signal_set>(loop);
  for (int number : IGNORED_SIGNALS) _state->ignored->add(number);
  keep_ignoring(*_state->ignored);
  // A signal held until now comes in at once, to the handler just set.
  _state->release();
  return Listening(*this);
}

void StopRequests::stop_listening() {
  _state->signals.reset();
  _state->ignored.reset();
  // Asio gave them back their default handling, which ends the process.
  ignore_ignored_signals();
}

}  // namespace corvane
