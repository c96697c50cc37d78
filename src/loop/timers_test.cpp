#include "loop/timers.h"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>

#include "loop/asio.h"
#include "loop/queue.h"
#include "testing/run_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

// Real time: kept to a few short waits.
TEST(SteadyTimersTest, AWaitLastsItsDuration) {
  asio::io_context context;
  const auto begin = std::chrono::steady_clock::now();
  testing::run_until_idle(context, steady_timers().wait(50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 50ms);
}

// A wait that loses a race is cancelled on its own: the loop has no work
// left at once instead of an hour later, and the winner's result stands.
TEST(SteadyTimersTest, AWaitThatLosesARaceIsCancelled) {
  asio::io_context context;
  Queue<int> queue(context.get_executor());
  queue.put_nowait(7);
  const auto begin = std::chrono::steady_clock::now();
  testing::run_until_idle(context, [&]() -> asio::awaitable<void> {
    const auto winner = co_await (steady_timers().wait(1h) || queue.wait());
    EXPECT_EQ(winner.index(), 1u);
  }());
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 30min);
  EXPECT_EQ(queue.get_nowait(), 7);
}

}  // namespace
}  // namespace corvane
