#ifndef CORVANE_TESTING_RUN_LOOP_H_
#define CORVANE_TESTING_RUN_LOOP_H_

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "loop/asio.h"

// Two ways to run a task on a test's loop, and one for a lone call:
//   run_until_finished  stops the loop as soon as the task has finished;
//                       other tasks on it may still wait (they go with it)
//   run_until_idle      runs the loop until it has no work left, so tasks
//                       the task started also finish; the task must have
//   run_alone           runs the task on a loop of its own
// Each returns the task's result or rethrows its failure, and throws
// std::logic_error when the task did not finish.

namespace corvane::testing {

template <class T>
T run_until_finished(asio::io_context& context, asio::awaitable<T> task) {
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

inline void run_until_finished(asio::io_context& context, asio::awaitable<void> task) {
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

inline void run_until_idle(asio::io_context& context, asio::awaitable<void> task) {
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

template <class T>
T run_alone(asio::awaitable<T> task) {
  asio::io_context context;
  return run_until_finished(context, std::move(task));
}

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_RUN_LOOP_H_
