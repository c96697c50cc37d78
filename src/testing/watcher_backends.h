#ifndef CORVANE_TESTING_WATCHER_BACKENDS_H_
#define CORVANE_TESTING_WATCHER_BACKENDS_H_

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "loop/asio.h"
#include "watchers/directory_watcher.h"
#include "watchers/directory_watcher_poll.h"

namespace corvane::testing {

// A folder watcher backend that tests run against.
struct WatcherBackend {
  const char* name;
  std::function<std::unique_ptr<DirectoryWatcher>(asio::any_io_executor, std::string, FileFilter,
                                                  std::chrono::milliseconds)>
      start;
  friend std::ostream& operator<<(std::ostream& os, const WatcherBackend& b) {
    return os << b.name;
  }
};

// The backend this build uses (inotify on Linux).
inline WatcherBackend platform_watcher() { return {"platform", &watch_directory}; }

// The polling backend, listing four times a second to keep tests short.
inline WatcherBackend poll_watcher() {
  return {"poll",
          [](asio::any_io_executor executor, std::string folder, FileFilter filter,
             std::chrono::milliseconds grouping) -> std::unique_ptr<DirectoryWatcher> {
            return poll_directory(std::move(executor), std::move(folder), std::move(filter),
                                  grouping, std::chrono::milliseconds(250));
          }};
}

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_WATCHER_BACKENDS_H_
