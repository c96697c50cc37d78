/*
 * Each wait keeps its timer in the coroutine's own frame and runs on the awaiting task's executor,
 * so one process-wide instance can serve several waits and loops at once.
 */
#include "loop/timers.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace corvane {

namespace {

class SteadyTimers : public Timers {
 public:
  asio::awaitable<void> wait(Duration duration) override {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
  }
  Duration now() const override { return std::chrono::steady_clock::now().time_since_epoch(); }
};

}  // namespace

Timers& steady_timers() {
  static SteadyTimers timers;
  return timers;
}

}  // namespace corvane
