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

// One source folder's watch, through the watchers that `start` makes.
class SourceWatch {
 public:
  SourceWatch(std::string path, SourceFileFilter filter, std::function<void()> action,
              StartWatcher start, std::chrono::milliseconds interval, Timers& timers,
              asio::any_io_executor executor)
      : _path(std::move(path)),
        _filter(std::move(filter)),
        _action(std::move(action)),
        _start(std::move(start)),
        _interval(interval),
        _timers(timers),
        _executor(std::move(executor)) {}

  // Watches until the watcher ends or the path leads elsewhere, then looks
  // at the path and watches again, for ever. A failure of the first start
  // passes out.
  asio::awaitable<void> run() {
    _watcher = _start(_executor, _path, _filter, WATCH_GROUPING_TIME);
    _watched = probe_folder(_path);
    for (;;) {
      co_await watch_while_there(*_watcher, _path, _watched, _action, _interval, _timers);
      _watcher.reset();
      co_await watch_again(co_await look_again());
    }
  }

 private:
  // What the path leads to once the watch has ended.
  asio::awaitable<FolderProbe> look_again() {
    FolderProbe now = probe_folder(_path);
    if (now.same_folder(_watched)) {
      // The watcher ended by itself although the folder is still there;
      // not at once again, should it keep ending.
      co_await _timers.wait(_interval);
    } else if (now.readable) {
      logger().info(fmt::sprintf("%s leads to another folder now; watching that one.",
                                 escape_control(_path)));
    }
    co_return now;
  }

  // Watches again once the folder is there and can be watched; while it is
  // not, it plays as empty, which is said once.
  asio::awaitable<void> watch_again(FolderProbe now) {
    if (!start_when_readable(now)) {
      logger().warn(
          fmt::sprintf("%s is missing or unreadable (%s); it plays as empty until it is back.",
                       escape_control(_path), escape_control(now.reason)));
      _action();
      do {
        co_await _timers.wait(_interval);
        now = probe_folder(_path);
      } while (!start_when_readable(now));
      logger().info(fmt::sprintf("%s is back; watching it again.", escape_control(_path)));
    }
    _watched = probe_folder(_path);
    _action();
  }

  // Starts a watcher when `now` says the folder can be read; whether one
  // runs. A start that fails makes `now` unreadable for its reason.
  bool start_when_readable(FolderProbe& now) {
    if (!now.readable) return false;
    try {
      _watcher = _start(_executor, _path, _filter, WATCH_GROUPING_TIME);
      return true;
    } catch (const Error& e) {
      now.readable = false;
      now.reason = e.what();
      return false;
    }
  }

  std::string _path;
  SourceFileFilter _filter;
  std::function<void()> _action;
  StartWatcher _start;
  std::chrono::milliseconds _interval;
  Timers& _timers;
  asio::any_io_executor _executor;
  std::unique_ptr<DirectoryWatcher> _watcher;
  FolderProbe _watched;
};

}  // namespace

asio::awaitable<void> watch_coro(std::string path, SourceFileFilter filter,
                                 std::function<void()> action) {
  co_await watch_source(std::move(path), std::move(filter), std::move(action), &watch_directory);
}

asio::awaitable<void> watch_source(std::string path, SourceFileFilter filter,
                                   std::function<void()> action, StartWatcher start,
                                   std::chrono::milliseconds check_interval, Timers& timers) {
  SourceWatch watch(std::move(path), std::move(filter), std::move(action), std::move(start),
                    check_interval, timers, co_await asio::this_coro::executor);
  co_await watch.run();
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
