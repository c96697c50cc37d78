#include "testing/virtual_time.h"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace corvane::testing {

namespace {

// How long run_until waits in real time for work from outside the loop
// when no virtual wait is pending.
constexpr std::chrono::seconds OUTSIDE_LIMIT{15};
constexpr std::chrono::milliseconds OUTSIDE_SLICE{5};

}  // namespace

// One pending wait. It lives in the waiting coroutine's frame, so that a
// frame destroyed with its loop also leaves the pending list. The timer
// never expires by itself; completing or cancelling it wakes the waiter,
// and `completed` tells the two apart.
struct VirtualTime::Waiter {
  Waiter(std::shared_ptr<State> s, asio::any_io_executor executor, Duration deadline)
      : state(std::move(s)), signal(std::move(executor)), key{deadline, state->made++} {
    signal.expires_at(asio::steady_timer::time_point::max());
    state->pending.emplace(key, this);
  }
  ~Waiter() {
    if (!completed) state->pending.erase(key);
  }
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  std::shared_ptr<State> state;
  asio::steady_timer signal;
  Key key;
  bool completed = false;
};

VirtualTime::VirtualTime(asio::io_context& context) : _context(context) {}

asio::awaitable<void> VirtualTime::wait(Duration duration) {
  const Duration deadline = _state->now + std::max(duration, Duration::zero());
  Waiter waiter(_state, co_await asio::this_coro::executor, deadline);
  co_await waiter.signal.async_wait(asio::as_tuple(asio::use_awaitable));
  if (!waiter.completed) throw boost::system::system_error(asio::error::operation_aborted);
}

std::optional<VirtualTime::Duration> VirtualTime::next_deadline() const {
  if (_state->pending.empty()) return std::nullopt;
  return _state->pending.begin()->first.first;
}

void VirtualTime::settle() {
  if (_context.stopped()) _context.restart();
  _context.poll();
}

void VirtualTime::complete_first() {
  auto first = _state->pending.begin();
  Waiter& waiter = *first->second;
  _state->now = std::max(_state->now, first->first.first);
  _state->pending.erase(first);
  waiter.completed = true;
  waiter.signal.cancel();
}

void VirtualTime::advance(Duration duration) {
  const Duration end = _state->now + duration;
  settle();
  while (!_state->pending.empty() && _state->pending.begin()->first.first <= end) {
    complete_first();
    settle();
  }
  _state->now = end;
}

bool VirtualTime::run_until(const std::function<bool()>& done, Duration limit) {
  const Duration end = _state->now + limit;
  const auto real_end = std::chrono::steady_clock::now() + OUTSIDE_LIMIT;
  settle();
  while (!done()) {
    if (!_state->pending.empty()) {
      if (_state->pending.begin()->first.first > end) return false;
      complete_first();
    } else {
      if (std::chrono::steady_clock::now() >= real_end) return false;
      if (_context.stopped()) _context.restart();
      _context.run_one_for(OUTSIDE_SLICE);
      // Out of work: nothing can happen any more.
      if (_context.stopped()) return done();
    }
    settle();
  }
  return true;
}

}  // namespace corvane::testing
