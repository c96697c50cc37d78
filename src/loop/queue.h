#ifndef CORVANE_LOOP_QUEUE_H_
#define CORVANE_LOOP_QUEUE_H_

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <deque>
#include <optional>
#include <utility>

#include "loop/asio.h"

namespace corvane {

// Unbounded first-in first-out queue for tasks on one event loop.
//
// wait() only waits until an entry is there and takes nothing, so it can
// lose a race (`co_await (queue.wait() || timer)`) or be cancelled without
// an entry ever being lost: after any race, take with get_nowait(). That is
// also how "both finished at once" is handled.
//
// Not thread-safe: every call must come from the loop's thread. The queue
// must outlive the waits on it.
template <class T>
class Queue {
 public:
  explicit Queue(asio::any_io_executor executor) : _wake(std::move(executor)) {
    _wake.expires_at(asio::steady_timer::time_point::max());
  }
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // Appends an entry and wakes every wait.
  void put_nowait(T item) {
    _items.push_back(std::move(item));
    _wake.cancel();
  }

  // Takes the first entry; none when the queue is empty.
  std::optional<T> get_nowait() {
    if (_items.empty()) return std::nullopt;
    std::optional<T> item(std::move(_items.front()));
    _items.pop_front();
    return item;
  }

  // Discards every entry that waits.
  void clear() { _items.clear(); }

  std::size_t size() const { return _items.size(); }
  bool empty() const { return _items.empty(); }

  // Completes once the queue holds an entry (at once if it already does),
  // taking nothing. When cancelled it fails with asio::error::operation_aborted.
  asio::awaitable<void> wait() {
    while (_items.empty()) {
      // The timer never expires; put_nowait cancels it to wake the waits.
      // A wake-up and a cancellation of this wait look alike to the timer,
      // so the cancellation state tells them apart.
      co_await _wake.async_wait(asio::as_tuple(asio::use_awaitable));
      const auto state = co_await asio::this_coro::cancellation_state;
      if (state.cancelled() != asio::cancellation_type::none) {
        throw boost::system::system_error(asio::error::operation_aborted);
      }
    }
  }

  // Waits for an entry and takes it. Do not race this against anything:
  // use wait() then get_nowait() for that.
  asio::awaitable<T> get() {
    for (;;) {
      co_await wait();
      if (auto item = get_nowait()) co_return std::move(*item);
    }
  }

 private:
  std::deque<T> _items;
  asio::steady_timer _wake;
};

}  // namespace corvane

#endif  // CORVANE_LOOP_QUEUE_H_
