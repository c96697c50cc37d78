#include "files/time_limited_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "loop/asio.h"
#include "testing/run_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// A call that does not return until released, as one on a share that hangs.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(_mutex);
    _opened.wait(lock, [this] { return _open; });
  }
  void open() {
    std::lock_guard lock(_mutex);
    _open = true;
    _opened.notify_all();
  }

 private:
  std::mutex _mutex;
  std::condition_variable _opened;
  bool _open = false;
};

std::string timeout_text(const std::function<void()>& call) {
  try {
    call();
  } catch (const FileSystemTimeout& e) {
    return e.what();
  }
  return "no timeout";
}

TEST(TimeLimitedCallTest, GivesTheResultOrTheFailureOfACallThatFinishes) {
  EXPECT_EQ(call_with_time_limit("/srv/a", "listing", [] { return 42; }), 42);
  EXPECT_EQ(call_with_time_limit("/srv/a", "listing", [] { return std::string("x"); }), "x");
  EXPECT_THROW(
      call_with_time_limit("/srv/a", "listing", []() -> int { throw std::invalid_argument("no"); }),
      std::invalid_argument);
}

TEST(TimeLimitedCallTest, ACallThatHangsFailsInTimeAndHoldsOnlyItsOwnFolder) {
  auto gate = std::make_shared<Gate>();
  std::atomic<int> started{0};
  const auto hanging = [gate, &started] {
    ++started;
    gate->wait();
    return 1;
  };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(timeout_text([&] { call_with_time_limit("/srv/hung", "listing", hanging, 200ms); }),
            "the listing did not finish within 0.2 seconds");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);

  // While it hangs, the folder is refused at once, for the same reason, and
  // no thread is added.
  const auto again = std::chrono::steady_clock::now();
  EXPECT_EQ(timeout_text([&] { call_with_time_limit("/srv/hung", "look", hanging, 10s); }),
            "the listing did not finish within 0.2 seconds");
  EXPECT_LT(std::chrono::steady_clock::now() - again, 5s);
  EXPECT_EQ(started.load(), 1);
  // Other folders go on.
  EXPECT_EQ(call_with_time_limit(
                "/srv/other", "listing", [] { return 2; }, 10s),
            2);

  // Once the stuck call ends, the folder is free again.
  gate->open();
  int result = 0;
  for (int i = 0; i < 500 && result == 0; ++i) {
    try {
      result = call_with_time_limit(
          "/srv/hung", "listing", [] { return 3; }, 10s);
    } catch (const FileSystemTimeout&) {
      std::this_thread::sleep_for(10ms);
    }
  }
  EXPECT_EQ(result, 3);
}

// A task of the loop that waits for a call that hangs leaves the loop to
// the other tasks, gets the timeout at the limit, and the folder stays
// refused; a fast call gives its result as the blocking form does.
TEST(TimeLimitedCallTest, ALoopTaskWaitsForAHungCallWithoutHoldingTheLoop) {
  auto gate = std::make_shared<Gate>();
  asio::io_context context;
  int ticks = 0;
  bool finished = false;
  std::string text;
  std::chrono::steady_clock::duration took{};
  auto ticking = [&]() -> asio::awaitable<void> {
    asio::steady_timer timer(context);
    while (!finished) {
      timer.expires_after(10ms);
      co_await timer.async_wait(asio::use_awaitable);
      ++ticks;
    }
  };
  auto waiting = [&]() -> asio::awaitable<void> {
    auto fast = [] { return 7; };
    EXPECT_EQ(co_await co_call_with_time_limit("/srv/fast", "listing", std::move(fast)), 7);
    auto hanging = [gate] {
      gate->wait();
      return 1;
    };
    const auto start = std::chrono::steady_clock::now();
    try {
      co_await co_call_with_time_limit("/srv/co-hung", "check of the file", std::move(hanging),
                                       1000ms);
    } catch (const FileSystemTimeout& e) {
      text = e.what();
    }
    took = std::chrono::steady_clock::now() - start;
    finished = true;
  };
  asio::co_spawn(context, ticking(), asio::detached);
  testing::run_until_finished(context, waiting());
  EXPECT_EQ(text, "the check of the file did not finish within 1 second");
  EXPECT_GE(took, 1000ms);
  // A loop held for the whole second would have ticked once or twice.
  EXPECT_GE(ticks, 20);
  EXPECT_EQ(
      timeout_text([&] { call_with_time_limit("/srv/co-hung", "listing", [] { return 0; }); }),
      "the check of the file did not finish within 1 second");
  gate->open();
}

// A task that gives up on a call (cancelled, as the loser of `||` is)
// leaves at once; the call is then held to be stuck.
TEST(TimeLimitedCallTest, ACancelledWaitLeavesAtOnceAndTheFolderCountsAsStuck) {
  using namespace asio::experimental::awaitable_operators;
  auto gate = std::make_shared<Gate>();
  asio::io_context context;
  const auto start = std::chrono::steady_clock::now();
  auto racing = [&]() -> asio::awaitable<void> {
    auto hanging = [gate] {
      gate->wait();
      return 1;
    };
    asio::steady_timer timer(context);
    timer.expires_after(300ms);
    co_await (co_call_with_time_limit("/srv/given-up", "listing", std::move(hanging), 30s) ||
              timer.async_wait(asio::use_awaitable));
  };
  testing::run_until_finished(context, racing());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(
      timeout_text([&] { call_with_time_limit("/srv/given-up", "listing", [] { return 0; }); }),
      "the listing has not finished");
  gate->open();
}

TEST(TimeLimitedCallTest, TheLimitIsToldInSeconds) {
  const struct {
    std::chrono::milliseconds limit;
    const char* text;
  } cases[] = {{5000ms, "5 seconds"}, {1000ms, "1 second"}, {1500ms, "1.5 seconds"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(time_limited::seconds_text(c.limit), c.text);
  }
}

}  // namespace
}  // namespace corvane
