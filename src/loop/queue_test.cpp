/*
 * Exercises Queue on a single-threaded event loop, with producers and consumers running as
 * coroutines that take turns on the fixture's context. The tests centre on one promise: wait()
 * takes nothing, so an entry survives a lost race, a tie or a cancellation and is still there for
 * get_nowait(). Short sleeps set the order of events, giving one coroutine time to suspend before
 * another puts an entry or a signal is sent.
 */
#include "loop/queue.h"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "loop/asio.h"
#include "testing/run_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using testing::run_until_finished;

asio::awaitable<void> sleep_for(std::chrono::milliseconds d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

class QueueTest : public ::testing::Test {
 protected:
  // Must stay ahead of the queue: members are destroyed in reverse order, so the queue's timer is
  // gone before the context it runs on.
  asio::io_context context;
  Queue<std::string> queue{context.get_executor()};
};

TEST_F(QueueTest, NonWaitingPutTakeAndClear) {
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.get_nowait(), std::nullopt);
  for (const char* s : {"a", "b", "c"}) queue.put_nowait(s);
  EXPECT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue.get_nowait(), "a");
  queue.clear();
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.get_nowait(), std::nullopt);
  queue.put_nowait("d");
  EXPECT_EQ(queue.get_nowait(), "d");
}

TEST_F(QueueTest, GetWaitsForAPutFromAnotherTask) {
  asio::co_spawn(
      context,
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(20ms);
        queue.put_nowait("late");
        queue.put_nowait("later");
      },
      asio::detached);
  EXPECT_EQ(run_until_finished(context, queue.get()), "late");
  // Both puts run without a pause between them, and cancelling the timer only schedules the
  // waiting get(). It therefore resumes with two entries present, takes the first and leaves
  // "later".
  EXPECT_EQ(queue.size(), 1u);
}

TEST_F(QueueTest, WaitLosingARaceTakesNothingAndTheNextWaitFindsTheEntry) {
  run_until_finished(context, [&]() -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 20ms);
    // The operator cancels the side that loses and gives the winner's index: 0 for the queue, 1
    // for the timer. Here wait() ends with operation_aborted inside the race, which the operator
    // absorbs because the timer succeeded.
    auto first = co_await (queue.wait() || timer.async_wait(asio::use_awaitable));
    EXPECT_EQ(first.index(), 1u) << "the timer wins on an empty queue";

    // An entry that arrives while nobody waits, after the cancelled wait.
    asio::co_spawn(
        co_await asio::this_coro::executor,
        [&]() -> asio::awaitable<void> {
          // At 10 ms the consumer is still in its 40 ms sleep, so this put cancels no pending
          // wait. The next wait() has to notice the entry by looking at the queue, not by being
          // woken.
          co_await sleep_for(10ms);
          queue.put_nowait("after the race");
        },
        asio::detached);
    co_await sleep_for(40ms);
    EXPECT_EQ(queue.size(), 1u);

    // Far longer than the test needs, so only the queue can win; the race then cancels the timer
    // and the 10 s are never waited out.
    timer.expires_after(10s);
    auto second = co_await (queue.wait() || timer.async_wait(asio::use_awaitable));
    EXPECT_EQ(second.index(), 0u);
    EXPECT_EQ(queue.get_nowait(), "after the race");
  }());
}

TEST_F(QueueTest, EntryAndTimerFinishingAtOnceLoseNothing) {
  // The entry is there and the timer has expired before the race starts:
  // either side may win; the entry must still be in the queue afterwards.
  run_until_finished(context, [&]() -> asio::awaitable<void> {
    for (int round = 0; round < 20; ++round) {
      asio::steady_timer timer(co_await asio::this_coro::executor, 0ms);
      // Lets the 0 ms timer pass its expiry, so that both sides of the race are ready when it
      // starts.
      co_await sleep_for(1ms);
      queue.put_nowait("entry " + std::to_string(round));
      co_await (queue.wait() || timer.async_wait(asio::use_awaitable));
      EXPECT_EQ(queue.get_nowait(), "entry " + std::to_string(round));
      EXPECT_TRUE(queue.empty());
    }
  }());
}

TEST_F(QueueTest, ManyRacesInARowLoseAndRepeatNothing) {
  // A producer puts entries at uneven intervals while the consumer keeps
  // racing waits against short timers and draining after each race.
  constexpr int COUNT = 200;
  asio::co_spawn(
      context,
      [&]() -> asio::awaitable<void> {
        for (int i = 0; i < COUNT; ++i) {
          // The pauses run 0, 1, 2, 0, 1, 2 ms. Entry 3 thus follows entry 2 at once, which is why
          // the consumer drains in a loop, while a 2 ms pause outlasts the 1 ms timer and makes
          // the queue lose races.
          if (i % 3) co_await sleep_for(std::chrono::milliseconds(i % 3));
          queue.put_nowait(std::to_string(i));
        }
      },
      asio::detached);
  int wins = 0;
  int losses = 0;
  const auto received =
      run_until_finished(context, [&]() -> asio::awaitable<std::vector<std::string>> {
        std::vector<std::string> got;
        while (got.size() < COUNT) {
          asio::steady_timer timer(co_await asio::this_coro::executor, 1ms);
          auto winner = co_await (queue.wait() || timer.async_wait(asio::use_awaitable));
          (winner.index() == 0 ? wins : losses)++;
          while (auto item = queue.get_nowait()) got.push_back(*item);
        }
        co_return got;
      }());
  std::vector<std::string> expected;
  for (int i = 0; i < COUNT; ++i) expected.push_back(std::to_string(i));
  // Comparing the whole sequence catches a lost, a repeated and a reordered entry alike.
  EXPECT_EQ(received, expected);
  // Had one side won every race, the other outcome would have gone untested.
  EXPECT_GT(wins, 0);
  EXPECT_GT(losses, 0);
}

TEST_F(QueueTest, WaitCancelledThroughASlotFailsAndTakesNothing) {
  asio::cancellation_signal signal;
  std::exception_ptr failure;
  bool done = false;
  asio::co_spawn(context, queue.wait(),
                 asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr e) {
                   failure = e;
                   done = true;
                 }));
  context.run_for(20ms);
  EXPECT_FALSE(done);
  // A coroutine started by co_spawn reacts only to terminal cancellation by default; a weaker type
  // would be filtered out and the wait would go on.
  signal.emit(asio::cancellation_type::terminal);
  context.run_for(20ms);
  ASSERT_TRUE(done);
  ASSERT_TRUE(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const boost::system::system_error& e) {
    EXPECT_EQ(e.code(), asio::error::operation_aborted);
  }
  // The cancelled wait was the last work, so the context has stopped and needs a restart before it
  // can run again.
  context.restart();
  queue.put_nowait("kept");
  run_until_finished(context, queue.wait());
  EXPECT_EQ(queue.get_nowait(), "kept");
}

TEST_F(QueueTest, OnePutWakesEveryWaitAndEachTakesNothing) {
  int woken = 0;
  for (int i = 0; i < 3; ++i) {
    asio::co_spawn(
        context,
        [&]() -> asio::awaitable<void> {
          co_await queue.wait();
          ++woken;
        },
        asio::detached);
  }
  run_until_finished(context, [&]() -> asio::awaitable<void> {
    // Gives all three waits time to suspend on the timer, so the single put has to wake them
    // together.
    co_await sleep_for(10ms);
    queue.put_nowait("one");
    co_await sleep_for(10ms);
  }());
  EXPECT_EQ(woken, 3);
  EXPECT_EQ(queue.size(), 1u);
}

}  // namespace
}  // namespace corvane
