#ifndef CORVANE_TESTING_RUN_AWAITABLE_H_
#define CORVANE_TESTING_RUN_AWAITABLE_H_

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "loop/asio.h"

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

// Runs `task` alone on a loop of its own until it has finished, and returns
// its result or rethrows its failure: for calls that tests make one at a
// time, such as a request to a fake web server.
template <class T>
T run_alone(asio::awaitable<T> task) {
  asio::io_context context;
  return run_awaitable(context, std::move(task));
}

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_RUN_AWAITABLE_H_
