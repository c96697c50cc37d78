/*
 * Runs small groups of coroutines through run_until_first_failure and checks what comes out: the
 * first failure with its type and message intact, a start in list order, or a plain return once
 * all have ended. Staggered delays decide which task ends or fails first. The tests also look at
 * what happens after a failure, when the remaining tasks must go on if the context is run again.
 */
#include "loop/task_group.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "errors/error.h"
#include "loop/asio.h"
#include "loop/queue.h"
#include "testing/error_message.h"
#include "testing/run_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::run_until_finished;

asio::awaitable<void> sleep_for(std::chrono::milliseconds d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

// The message is taken by value so that it lives in the coroutine's frame; the body starts only
// later, when the caller's temporary string is gone.
asio::awaitable<void> fail_after(std::chrono::milliseconds d, std::string message) {
  co_await sleep_for(d);
  throw ValueError(message);
}

asio::awaitable<void> end_after(std::chrono::milliseconds d) { co_await sleep_for(d); }

asio::awaitable<void> tick_forever(int& ticks) {
  for (;;) {
    co_await sleep_for(5ms);
    ++ticks;
  }
}

asio::awaitable<void> wait_on(Queue<int>& queue) { co_await queue.wait(); }

// Not derived from std::exception, so it would be lost or changed by code that handles only that
// family.
struct NotAnException {
  int code;
};

TEST(RunUntilFirstFailureTest, FirstFailurePassesOutUnchangedAndTheRestKeepRunning) {
  // Declared outside the block so that it outlives the context, whose unfinished tick_forever task
  // holds a reference to it.
  int ticks = 0;
  {
    asio::io_context context;
    Queue<int> queue(context.get_executor());
    std::vector<asio::awaitable<void>> tasks;
    tasks.push_back(end_after(5ms));  // drops out, the wait goes on
    tasks.push_back(tick_forever(ticks));
    tasks.push_back(fail_after(40ms, "VLC was closed."));
    tasks.push_back(fail_after(80ms, "a later failure"));
    tasks.push_back(wait_on(queue));
    EXPECT_EQ(testing::error_message<ValueError>(
                  [&] { run_until_finished(context, run_until_first_failure(std::move(tasks))); }),
              "VLC was closed.");
    const int ticks_at_failure = ticks;
    EXPECT_GT(ticks_at_failure, 0);
    context.restart();
    // Room for several 5 ms ticks, so a ticker that is still alive must raise the count.
    context.run_for(50ms);
    EXPECT_GT(ticks, ticks_at_failure) << "a task was stopped";
    // The context is destroyed here with tasks still waiting: a timer, a
    // queue wait and the later failure.
  }
}

TEST(RunUntilFirstFailureTest, AnyThrownTypeIsKept) {
  asio::io_context context;
  std::vector<asio::awaitable<void>> tasks;
  tasks.push_back([]() -> asio::awaitable<void> {
    co_await sleep_for(1ms);
    throw NotAnException{42};
  }());
  try {
    run_until_finished(context, run_until_first_failure(std::move(tasks)));
    ADD_FAILURE() << "no failure";
  } catch (const NotAnException& e) {
    EXPECT_EQ(e.code, 42);
  }
}

TEST(RunUntilFirstFailureTest, TasksStartInListOrder) {
  asio::io_context context;
  std::vector<int> started;
  std::vector<asio::awaitable<void>> tasks;
  for (int i = 0; i < 5; ++i) {
    // The list and the number are passed as parameters, not captured: the lambda object dies at
    // the end of this statement, before the coroutine has begun, while parameters are kept in its
    // frame.
    tasks.push_back([](std::vector<int>& log, int n) -> asio::awaitable<void> {
      log.push_back(n);
      co_return;
    }(started, i));
  }
  run_until_finished(context, run_until_first_failure(std::move(tasks)));
  EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(RunUntilFirstFailureTest, ReturnsWhenEveryTaskEndsWithoutFailure) {
  asio::io_context context;
  std::vector<asio::awaitable<void>> tasks;
  tasks.push_back(end_after(10ms));
  tasks.push_back(end_after(1ms));
  // Taken before the tasks begin, so the elapsed time can't fall below the 10 ms of the longer
  // one. Returning when the 1 ms task ends would show up as too short a time.
  const auto start = std::chrono::steady_clock::now();
  run_until_finished(context, run_until_first_failure(std::move(tasks)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 10ms) << "returned before the last task";
  // With no tasks the running count starts at 0, so the call returns without waiting for a wake-up
  // that nothing would send.
  run_until_finished(context, run_until_first_failure({}));
}

}  // namespace
}  // namespace corvane
