#include "loop/task_group.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <memory>

#include "loop/asio.h"

namespace corvane {

namespace {

// Shared between the waiting coroutine and the completion handlers of the
// tasks, which may outlive the wait (the tasks are left running).
struct GroupState {
  explicit GroupState(const asio::any_io_executor& executor) : wake(executor) {
    wake.expires_at(asio::steady_timer::time_point::max());
  }
  asio::steady_timer wake;  // never expires; cancelled when a task ends
  std::exception_ptr failure;
  std::size_t running = 0;
};

}  // namespace

asio::awaitable<void> run_until_first_failure(std::vector<asio::awaitable<void>> tasks) {
  const auto executor = co_await asio::this_coro::executor;
  auto state = std::make_shared<GroupState>(executor);
  state->running = tasks.size();
  // co_spawn posts each start, so the tasks begin in list order once this
  // coroutine waits. Waiting for all of them with `&&` would hide the real
  // failure behind "Operation aborted" and stop the others; this does not.
  for (auto& task : tasks) {
    asio::co_spawn(executor, std::move(task), [state](std::exception_ptr e) {
      --state->running;
      if (e && !state->failure) state->failure = e;
      state->wake.cancel();
    });
  }
  while (!state->failure && state->running > 0) {
    co_await state->wake.async_wait(asio::as_tuple(asio::use_awaitable));
    const auto cancel = co_await asio::this_coro::cancellation_state;
    if (cancel.cancelled() != asio::cancellation_type::none) {
      throw boost::system::system_error(asio::error::operation_aborted);
    }
  }
  if (state->failure) std::rethrow_exception(state->failure);
}

}  // namespace corvane
