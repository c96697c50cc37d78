/*
 * Drives the scheduler from a coroutine, on the executor that runs it.
 */
#include "schedule/job_pump.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>

namespace corvane {

asio::awaitable<void> schedule_coro(JobScheduler& scheduler) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    scheduler.run_pending();
    // Counted from the end of the pass, so slow jobs push later passes back.
    timer.expires_after(std::chrono::seconds(1));
    co_await timer.async_wait(asio::use_awaitable);
  }
}

}  // namespace corvane
