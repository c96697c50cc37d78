#include "station/watch.h"

#include <fmt/printf.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>

#include "errors/error.h"
#include "files/time_limited_call.h"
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
    const FolderProbe now = co_await co_probe_folder_in_time(path);
    if (!now.same_folder(watched)) co_return;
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
  // passes out, unless the folder is there but cannot be read or does not
  // answer in time: that one is waited for as at run time.
  asio::awaitable<void> run() {
    std::optional<FolderProbe> unreadable;
    std::exception_ptr failure;
    try {
      _watcher = co_await start();
    } catch (const FileNotFoundError&) {
      throw;
    } catch (const FileSystemTimeout& e) {
      unreadable = FolderProbe{.reason = e.what()};
    } catch (const Error& e) {
      failure = std::current_exception();
      unreadable = FolderProbe{.reason = e.what()};
    }
    if (failure) {
      // A folder that is there but cannot be read was built as empty, and
      // said so; it is waited for as at run time. Anything else fails.
      const FolderProbe now = co_await co_probe_folder_in_time(_path);
      if (now.readable || !now.there) std::rethrow_exception(failure);
    }
    if (unreadable) {
      co_await wait_until_readable(*unreadable);
    } else {
      _watched = co_await co_probe_folder_in_time(_path);
    }
    for (;;) {
      co_await watch_while_there(*_watcher, _path, _watched, _action, _interval, _timers);
      _watcher.reset();
      FolderProbe now = co_await look_again();
      co_await watch_again(now);
    }
  }

 private:
  // What the path leads to once the watch has ended.
  asio::awaitable<FolderProbe> look_again() {
    FolderProbe now = co_await co_probe_folder_in_time(_path);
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
  // `now` is the caller's, and changed (see start_when_readable).
  asio::awaitable<void> watch_again(FolderProbe& now) {
    const bool started = co_await start_when_readable(now);
    if (!started) {
      logger().warn(
          fmt::sprintf("%s is missing or unreadable (%s); it plays as empty until it is back.",
                       escape_control(_path), escape_control(now.reason)));
      _action();
      co_await wait_until_readable(now);
    } else {
      _watched = co_await co_probe_folder_in_time(_path);
    }
    _action();
  }

  // Looks at the path every interval until a watch of it starts, then says
  // that it is back.
  asio::awaitable<void> wait_until_readable(FolderProbe& now) {
    for (bool started = false; !started;) {
      co_await _timers.wait(_interval);
      now = co_await co_probe_folder_in_time(_path);
      started = co_await start_when_readable(now);
    }
    logger().info(fmt::sprintf("%s is back; watching it again.", escape_control(_path)));
    _watched = co_await co_probe_folder_in_time(_path);
  }

  // Starts a watcher within FILE_SYSTEM_LIMIT: a share that hangs fails
  // the start with FileSystemTimeout.
  asio::awaitable<std::unique_ptr<DirectoryWatcher>> start() {
    // Named, not a temporary of the co_await: GCC 12 destroys such
    // temporaries twice.
    auto make = [start = _start, executor = _executor, path = _path, filter = _filter] {
      return start(executor, path, filter, WATCH_GROUPING_TIME);
    };
    std::unique_ptr<DirectoryWatcher> watcher =
        co_await co_call_with_time_limit(_path, "start of the watch", std::move(make));
    co_return watcher;
  }

  // Starts a watcher when `now` says the folder can be read; whether one
  // runs. A start that fails makes `now` unreadable for its reason.
  asio::awaitable<bool> start_when_readable(FolderProbe& now) {
    if (!now.readable) co_return false;
    std::optional<std::string> failure;
    try {
      _watcher = co_await start();
    } catch (const Error& e) {
      failure = e.what();
    }
    if (!failure) co_return true;
    now.readable = false;
    now.reason = *failure;
    co_return false;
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
