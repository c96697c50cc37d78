/*
 * Turns folder changes into calls of an action: one coroutine starts a watcher, the other awaits
 * its batches one at a time until the stream ends.
 */
#include "corvane/watch.h"

#include <fmt/printf.h>

#include <boost/asio/this_coro.hpp>

#include "log/escape.h"
#include "log/log.h"
#include "loop/asio.h"
#include "watchers/watchers.h"

namespace corvane {

asio::awaitable<void> watch_coro(std::string path, SourceFileFilter filter,
                                 std::function<void()> action) {
  // The watcher lives in this coroutine's frame while report_batches borrows it. The path is used
  // here first and moved from only afterwards.
  auto watcher = watch_directory(co_await asio::this_coro::executor, path, std::move(filter),
                                 WATCH_GROUPING_TIME);
  co_await report_batches(*watcher, std::move(path), std::move(action));
}

asio::awaitable<void> report_batches(DirectoryWatcher& watcher, std::string path,
                                     std::function<void()> action) {
  for (;;) {
    const bool batch = co_await watcher.next_batch();
    if (!batch) co_return;
    logger().info(fmt::sprintf("Changes detected in %s.", escape_control(path)));
    action();
  }
}

}  // namespace corvane
