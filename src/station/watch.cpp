#include "station/watch.h"

#include <fmt/printf.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "errors/error.h"
#include "log/escape.h"
#include "log/log.h"
#include "loop/asio.h"
#include "loop/timers.h"
#include "watchers/folder_probe.h"
#include "watchers/source_file_filter.h"

namespace corvane {

namespace {

// Returns once `path` no longer leads to the folder `watched`.
asio::awaitable<void> until_folder_changes(const std::string& path, const FolderProbe& watched,
                                           std::chrono::milliseconds interval, Timers& timers) {
  for (;;) {
    co_await timers.wait(interval);
    if (!probe_folder(path).same_folder(watched)) co_return;
  }
}

// Reports the batches of `watcher` until it ends its stream or `path` leads
// elsewhere than to `watched`, whichever comes first.
asio::awaitable<void> watch_while_there(DirectoryWatcher& watcher, const std::string& path,
                                        const FolderProbe& watched,
                                        const std::function<void()>& action,
                                        std::chrono::milliseconds interval, Timers& timers) {
  auto executor = co_await asio::this_coro::executor;
  auto [order, batches_failure, check_failure] =
      co_await asio::experimental::make_parallel_group(
          asio::co_spawn(executor, report_batches(watcher, path, action), asio::deferred),
          asio::co_spawn(executor, until_folder_changes(path, watched, interval, timers),
                         asio::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  // The one that finished second was cancelled; only the first one's end counts.
  if (order[0] == 0 && batches_failure) std::rethrow_exception(batches_failure);
  if (order[0] == 1 && check_failure) std::rethrow_exception(check_failure);
}

}  // namespace

asio::awaitable<void> watch_coro(std::string path, SourceFileFilter filter,
                                 std::function<void()> action) {
  co_await watch_source(std::move(path), std::move(filter), std::move(action), &watch_directory);
}

asio::awaitable<void> watch_source(std::string path, SourceFileFilter filter,
                                   std::function<void()> action, StartWatcher start,
                                   std::chrono::milliseconds check_interval, Timers& timers) {
  auto executor = co_await asio::this_coro::executor;
  std::unique_ptr<DirectoryWatcher> watcher = start(executor, path, filter, WATCH_GROUPING_TIME);
  FolderProbe watched = probe_folder(path);
  for (;;) {
    co_await watch_while_there(*watcher, path, watched, action, check_interval, timers);
    watcher.reset();

    FolderProbe now = probe_folder(path);
    if (now.same_folder(watched)) {
      // The watcher ended by itself although the folder is still there;
      // not at once again, should it keep ending.
      co_await timers.wait(check_interval);
    } else if (now.readable) {
      logger().info(
          fmt::sprintf("%s leads to another folder now; watching that one.", escape_control(path)));
    }
    // Watch again, once the folder is there and can be watched.
    bool missing = false;
    for (;;) {
      if (now.readable) {
        try {
          watcher = start(executor, path, filter, WATCH_GROUPING_TIME);
          break;
        } catch (const Error& e) {
          now.readable = false;
          now.reason = e.what();
        }
      }
      if (!missing) {
        missing = true;
        logger().warn(
            fmt::sprintf("%s is missing or unreadable (%s); it plays as empty until it is back.",
                         escape_control(path), escape_control(now.reason)));
        action();
      }
      co_await timers.wait(check_interval);
      now = probe_folder(path);
    }
    if (missing)
      logger().info(fmt::sprintf("%s is back; watching it again.", escape_control(path)));
    watched = probe_folder(path);
    action();
  }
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
