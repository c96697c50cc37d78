#include "testing/virtual_time.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "loop/asio.h"
#include "loop/queue.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using Duration = Timers::Duration;

class VirtualTimeTest : public ::testing::Test {
 protected:
  // Starts a task that waits `d` on the virtual time, then notes `name`
  // with the time it woke.
  void sleeper(std::string name, Duration d) {
    asio::co_spawn(
        context,
        [](VirtualTime& t, std::string n, Duration wait,
           std::vector<std::pair<std::string, Duration>>& log) -> asio::awaitable<void> {
          co_await t.wait(wait);
          log.emplace_back(std::move(n), t.now());
        }(time, std::move(name), d, woken),
        asio::detached);
  }

  asio::io_context context;
  VirtualTime time{context};
  std::vector<std::pair<std::string, Duration>> woken;
};

TEST_F(VirtualTimeTest, WaitsCompleteInTheOrderOfTheirDeadlinesAtTheirDeadlines) {
  sleeper("late", 3s);
  sleeper("early", 1s);
  sleeper("tie, made first", 2s);
  sleeper("tie, made second", 2s);
  sleeper("none", 0s);
  sleeper("negative", -5s);

  time.advance(1999ms);
  EXPECT_EQ(woken, (std::vector<std::pair<std::string, Duration>>{
                       {"none", 0s}, {"negative", 0s}, {"early", 1s}}));
  EXPECT_EQ(time.now(), 1999ms);
  EXPECT_EQ(time.next_deadline(), Duration(2s));

  time.advance(1001ms);
  EXPECT_EQ(woken.size(), 6u);
  EXPECT_EQ(woken[3], (std::pair<std::string, Duration>{"tie, made first", 2s}));
  EXPECT_EQ(woken[4], (std::pair<std::string, Duration>{"tie, made second", 2s}));
  EXPECT_EQ(woken[5], (std::pair<std::string, Duration>{"late", 3s}));
  EXPECT_EQ(time.next_deadline(), std::nullopt);
}

// What a wait wakes runs before the time moves on, so a task that waits
// again within the span is woken within the same advance, at each of its
// deadlines.
TEST_F(VirtualTimeTest, ATaskThatWaitsAgainIsWokenWithinTheSameAdvance) {
  std::vector<Duration> ticks;
  asio::co_spawn(
      context,
      [&]() -> asio::awaitable<void> {
        for (;;) {
          co_await time.wait(300ms);
          ticks.push_back(time.now());
        }
      },
      asio::detached);
  time.advance(1s);
  EXPECT_EQ(ticks, (std::vector<Duration>{300ms, 600ms, 900ms}));
  EXPECT_EQ(time.next_deadline(), Duration(1200ms));
}

TEST_F(VirtualTimeTest, RunUntilStopsTheTimeWhereTheConditionHolds) {
  sleeper("a", 5s);
  sleeper("b", 7s);
  sleeper("c", 9s);
  EXPECT_TRUE(time.run_until([&] { return woken.size() == 2; }));
  EXPECT_EQ(time.now(), 7s);
  // No deadline within the limit: the time stays.
  EXPECT_FALSE(time.run_until([&] { return woken.size() == 3; }, 1s));
  EXPECT_EQ(time.now(), 7s);
  // Nothing left that could make it hold.
  EXPECT_TRUE(time.run_until([&] { return woken.size() == 3; }));
  EXPECT_FALSE(time.run_until([&] { return woken.size() == 4; }));
  EXPECT_EQ(time.now(), 9s);
}

// As the player loop races its play time against the queue: the loser is
// cancelled on its own and leaves nothing pending or taken.
TEST_F(VirtualTimeTest, AWaitRacedWithTheOperatorsIsCancelledOnItsOwn) {
  Queue<int> queue(context.get_executor());
  std::vector<std::size_t> winners;
  asio::co_spawn(
      context,
      [&]() -> asio::awaitable<void> {
        for (int i = 0; i < 2; ++i) {
          winners.push_back((co_await (time.wait(10s) || queue.wait())).index());
          queue.get_nowait();
        }
      },
      asio::detached);
  time.advance(4s);
  queue.put_nowait(1);
  time.advance(0s);
  EXPECT_EQ(winners, std::vector<std::size_t>{1});
  // The cancelled wait is gone; the next one counts from now.
  EXPECT_EQ(time.next_deadline(), Duration(14s));
  time.advance(10s);
  EXPECT_EQ(winners, (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(time.next_deadline(), std::nullopt);
}

// Waits still pending when the loop goes are destroyed with it, whether the
// time goes before the loop or after it.
TEST(VirtualTimeLifetimeTest, PendingWaitsGoWithTheLoop) {
  for (const bool time_first : {true, false}) {
    SCOPED_TRACE(time_first);
    auto context = std::make_unique<asio::io_context>();
    auto time = std::make_unique<VirtualTime>(*context);
    for (int i = 1; i <= 3; ++i) {
      asio::co_spawn(*context, time->wait(std::chrono::seconds(i)), asio::detached);
    }
    time->advance(1s);
    EXPECT_EQ(time->next_deadline(), Duration(2s));
    if (time_first) time.reset();
    context.reset();
    if (time) {
      EXPECT_EQ(time->next_deadline(), std::nullopt);
    }
  }
}

}  // namespace
}  // namespace corvane::testing
