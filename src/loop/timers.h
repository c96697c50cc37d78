#ifndef CORVANE_LOOP_TIMERS_H_
#define CORVANE_LOOP_TIMERS_H_

#include <boost/asio/awaitable.hpp>
#include <chrono>

#include "loop/asio.h"

namespace corvane {

// The timed pauses of the long-lived tasks, behind one seam so that tests
// can let the time pass by hand (see testing/virtual_time.h).
class Timers {
 public:
  using Duration = std::chrono::steady_clock::duration;

  virtual ~Timers() = default;

  // Completes on the awaiting task's loop once `duration` has passed (at
  // once for none or less). The wait can be cancelled on its own, as the
  // awaitable operators (`wait(d) || queue.wait()`) and parallel groups do:
  // it then fails with asio::error::operation_aborted.
  //
  // The timers must outlive the waits on them.
  virtual asio::awaitable<void> wait(Duration duration) = 0;

  // The time the waits count by, from an origin of their own.
  virtual Duration now() const = 0;
};

// The loop's own steady clock: each wait is an asio::steady_timer. Shared
// by the whole process; it holds no state.
Timers& steady_timers();

}  // namespace corvane

#endif  // CORVANE_LOOP_TIMERS_H_
