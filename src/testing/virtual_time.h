#ifndef CORVANE_TESTING_VIRTUAL_TIME_H_
#define CORVANE_TESTING_VIRTUAL_TIME_H_

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "loop/asio.h"
#include "loop/timers.h"

namespace corvane::testing {

// Timers whose time passes only when the test lets it: advance() and
// run_until() move it on, and nothing else does. The waits made through it
// complete in the order of their deadlines (in the order they were made
// when two fall due together), each on `context`, and whatever a wait wakes
// runs before the time moves on again: a task that waits anew within the
// span is woken within the same advance.
//
// Call it from the test's thread while the loop is not running. The waits
// may outlive it (an io_context destroyed later takes them with it); once
// it is gone they never complete.
class VirtualTime : public Timers {
 public:
  explicit VirtualTime(asio::io_context& context);
  VirtualTime(const VirtualTime&) = delete;
  VirtualTime& operator=(const VirtualTime&) = delete;

  asio::awaitable<void> wait(Duration duration) override;

  // The time that has passed since the timers were made.
  Duration now() const override { return _state->now; }

  // The deadline of the first wait that is pending; none when none is.
  std::optional<Duration> next_deadline() const;

  // Runs what is ready on the loop, then lets `duration` pass, completing
  // each wait that falls due at its deadline.
  void advance(Duration duration);

  // Runs the loop and moves the time on from one deadline to the next until
  // `done` holds, and stops there. When no wait is pending, it waits in real
  // time for work from outside the loop (a reply on a socket, a thread's
  // result), for a few seconds at most. Returns false when `done` does not
  // hold before the next deadline lies more than `limit` ahead, or when
  // nothing more happens.
  bool run_until(const std::function<bool()>& done, Duration limit = std::chrono::hours(24 * 365));

 private:
  struct Waiter;
  // Pending waits by deadline, then by the order they were made.
  using Key = std::pair<Duration, std::uint64_t>;
  struct State {
    Duration now{};
    std::uint64_t made = 0;
    std::map<Key, Waiter*> pending;
  };

  // Runs the loop until nothing is ready to run.
  void settle();
  // Moves the time to the first deadline and completes that wait.
  void complete_first();

  asio::io_context& _context;
  // Shared with the waits, which take themselves out of it when they end.
  std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_VIRTUAL_TIME_H_
