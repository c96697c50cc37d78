#ifndef CORVANE_TESTING_RUN_AWAITABLE_H_
#define CORVANE_TESTING_RUN_AWAITABLE_H_

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace corvane::testing {

// Runs `context` until `task` has finished, and returns the task's result
// or rethrows its failure. Other tasks spawned on the context run alongside
// it and may still be pending afterwards (the context is stopped, not
// drained); they are destroyed with the context.
template <class T>
T run_awaitable(asio::io_context& context, asio::awaitable<T> task) {
  std::exception_ptr failure;
  std::optional<T> result;
  asio::co_spawn(context, std::move(task), [&](std::exception_ptr e, T value) {
    failure = e;
    if (!e) result.emplace(std::move(value));
    context.stop();
  });
  context.run();
  context.restart();
  if (failure) std::rethrow_exception(failure);
  if (!result) throw std::logic_error("the task did not finish");
  return std::move(*result);
}

inline void run_awaitable(asio::io_context& context, asio::awaitable<void> task) {
  std::exception_ptr failure;
  bool done = false;
  asio::co_spawn(context, std::move(task), [&](std::exception_ptr e) {
    failure = e;
    done = true;
    context.stop();
  });
  context.run();
  context.restart();
  if (failure) std::rethrow_exception(failure);
  if (!done) throw std::logic_error("the task did not finish");
}

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_RUN_AWAITABLE_H_
