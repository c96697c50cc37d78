#ifndef CORVANE_TESTING_RUN_CORO_H_
#define CORVANE_TESTING_RUN_CORO_H_

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <stdexcept>
#include <utility>

#include "loop/asio.h"

namespace corvane::testing {

// Runs `task` on `context` until the loop runs out of work, then rethrows
// the task's failure, if any. Throws std::logic_error when the task did
// not finish.
inline void run_coro(asio::io_context& context, asio::awaitable<void> task) {
  std::exception_ptr failure;
  bool done = false;
  asio::co_spawn(context, std::move(task), [&](std::exception_ptr e) {
    failure = e;
    done = true;
  });
  context.restart();
  context.run();
  if (!done) throw std::logic_error("the task did not finish");
  if (failure) std::rethrow_exception(failure);
}

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_RUN_CORO_H_
