#include "files/time_limited_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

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

  // While it hangs, the folder is refused at once and no thread is added.
  const auto again = std::chrono::steady_clock::now();
  EXPECT_EQ(timeout_text([&] { call_with_time_limit("/srv/hung", "listing", hanging, 10s); }),
            "an earlier call on it has not finished");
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
