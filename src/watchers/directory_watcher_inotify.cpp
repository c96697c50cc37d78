// The folder watcher on Linux: inotify, waited on through the event loop,
// except for folders on file systems whose changes inotify cannot see,
// which are polled.

#include "watchers/directory_watcher_inotify.h"

#include <errno.h>
#include <fmt/format.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>

#include "errors/error.h"
#include "log/escape.h"
#include "log/log.h"
#include "loop/asio.h"
#include "watchers/directory_watcher.h"
#include "watchers/directory_watcher_poll.h"
#include "watchers/watch_method.h"

namespace corvane {

namespace {

using namespace asio::experimental::awaitable_operators;
using TimePoint = std::chrono::steady_clock::time_point;

// Only the events that leave a file complete: closed after writing, moved
// in or out, removed, or made as a link. A file still being written gives
// IN_MODIFY at every write and is not watched for that: it counts once it
// is closed.
constexpr uint32_t WATCH_MASK = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Whether the entry `name` that IN_CREATE reported is complete already: a
// symbolic link, or a hard link to a file written elsewhere. A regular file
// made by opening it is complete only at its IN_CLOSE_WRITE; an entry gone
// again gives its own IN_DELETE.
bool created_complete(const std::string& folder, std::string_view name) {
  struct stat info;
  const std::string path = fmt::format("{}/{}", folder, name);
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISLNK(info.st_mode) || (S_ISREG(info.st_mode) && info.st_nlink > 1);
}

std::string reason(int error) { return std::system_category().message(error); }

// Whether inotify refused for want of the kernel's resources (instances or
// watches used up, by this program or another), which polling does without.
bool is_out_of_resources(int error) {
  return error == EMFILE || error == ENFILE || error == ENOSPC || error == ENOMEM;
}

[[noreturn]] void throw_cannot_watch(const std::string& folder, int error) {
  const auto message = fmt::format("Cannot watch {}: {}.", folder, reason(error));
  if (error == ENOENT) throw FileNotFoundError(message);
  throw Error(message);
}

class InotifyDirectoryWatcher : public DirectoryWatcher {
 public:
  // Takes over `fd`, an inotify instance that watches `folder` already.
  InotifyDirectoryWatcher(asio::any_io_executor executor, std::string folder, FileFilter filter,
                          std::chrono::milliseconds grouping, int fd)
      : _folder(std::move(folder)),
        _filter(std::move(filter)),
        _grouping(grouping),
        _events(executor, fd),
        _timer(executor) {
    // Without this Asio treats the descriptor as blocking for its own reads.
    _events.non_blocking(true);
  }

  asio::awaitable<bool> next_batch() override {
    if (_ended) co_return false;
    for (;;) {
      if (!_first_change) {
        co_await _events.async_wait(asio::posix::stream_descriptor::wait_read, asio::use_awaitable);
      } else {
        _timer.expires_at(std::min(_last_change + WATCH_SETTLE_TIME, *_first_change + _grouping));
        auto woken = co_await (
            _events.async_wait(asio::posix::stream_descriptor::wait_read, asio::use_awaitable) ||
            _timer.async_wait(asio::use_awaitable));
        if (woken.index() == 1) {
          _first_change.reset();
          co_return true;
        }
      }
      const Drained drained = drain();
      if (drained.changed) {
        _last_change = std::chrono::steady_clock::now();
        if (!_first_change) _first_change = _last_change;
      }
      if (drained.ended) {
        component_log(WATCH_LOG).debug(
            fmt::format("Stopped watching {}: {}.", escape_control(_folder), FOLDER_GONE));
        _ended = true;
        const bool pending = _first_change.has_value();
        _first_change.reset();
        co_return pending;
      }
    }
  }

 private:
  struct Drained {
    bool changed = false;
    bool ended = false;
  };

  // Reads every event that is queued.
  Drained drain() {
    Drained drained;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      const ssize_t n = ::read(_events.native_handle(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n < 0) {
        throw Error(fmt::format("Cannot read the changes of {}: {}.", _folder, reason(errno)));
      }
      for (const char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        p += sizeof(inotify_event) + event->len;
        // Events were dropped: something may have changed.
        if (event->mask & IN_Q_OVERFLOW) drained.changed = true;
        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) drained.ended = true;
        if ((event->mask & IN_ISDIR) || event->len == 0) continue;
        // The name is padded with NULs up to `len`.
        const std::string_view name(event->name, strnlen(event->name, event->len));
        if (!_filter(name)) continue;
        if ((event->mask & IN_CREATE) && !created_complete(_folder, name)) continue;
        drained.changed = true;
      }
    }
    return drained;
  }

  std::string _folder;
  FileFilter _filter;
  std::chrono::milliseconds _grouping;
  asio::posix::stream_descriptor _events;
  asio::steady_timer _timer;
  std::optional<TimePoint> _first_change;  // set while a batch is open
  TimePoint _last_change;
  bool _ended = false;
};

}  // namespace

int make_inotify_instance() { return inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

std::unique_ptr<DirectoryWatcher> watch_directory(asio::any_io_executor executor,
                                                  std::string folder, FileFilter filter,
                                                  std::chrono::milliseconds grouping) {
  return watch_directory_with(std::move(executor), std::move(folder), std::move(filter), grouping,
                              &make_inotify_instance);
}

std::unique_ptr<DirectoryWatcher> watch_directory_with(asio::any_io_executor executor,
                                                       std::string folder, FileFilter filter,
                                                       std::chrono::milliseconds grouping,
                                                       InotifyInstanceMaker make_instance) {
  // A folder whose file system cannot be asked is tried with inotify,
  // which then gives the reason it cannot watch it.
  struct statfs file_system;
  const WatchMethod method = ::statfs(folder.c_str(), &file_system) == 0
                                 ? watch_method_for(static_cast<std::uint64_t>(file_system.f_type))
                                 : WatchMethod::NOTIFICATIONS;
  component_log(WATCH_LOG).debug(watch_method_line(folder, method));
  if (method == WatchMethod::POLLING) {
    return poll_directory(std::move(executor), std::move(folder), std::move(filter), grouping);
  }
  int fd = make_instance();
  int error = fd < 0 ? errno : 0;
  if (fd >= 0 && inotify_add_watch(fd, folder.c_str(), WATCH_MASK) < 0) {
    error = errno;
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    if (!is_out_of_resources(error)) throw_cannot_watch(folder, error);
    logger().warn(fmt::format("Cannot watch {} by inotify ({}); watching it by polling.",
                              escape_control(folder), reason(error)));
    return poll_directory(std::move(executor), std::move(folder), std::move(filter), grouping);
  }
  return std::make_unique<InotifyDirectoryWatcher>(std::move(executor), std::move(folder),
                                                   std::move(filter), grouping, fd);
}

}  // namespace corvane
