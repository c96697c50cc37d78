// The folder watcher where the system offers no change notifications that
// corvane uses: every folder is polled.

#include "loop/asio.h"
#include "watchers/directory_watcher.h"
#include "watchers/directory_watcher_poll.h"

namespace corvane {

std::unique_ptr<DirectoryWatcher> watch_directory(asio::any_io_executor executor,
                                                  std::string folder, FileFilter filter,
                                                  std::chrono::milliseconds grouping) {
  return poll_directory(std::move(executor), std::move(folder), std::move(filter), grouping);
}

}  // namespace corvane
