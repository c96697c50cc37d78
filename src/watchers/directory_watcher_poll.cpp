#include "loop/asio.h"
#include "watchers/directory_watcher.h"
#include "watchers/poll_directory_watcher.h"

namespace corvane {

std::unique_ptr<DirectoryWatcher> watch_directory(asio::any_io_executor executor,
                                                  std::string folder, FileFilter filter,
                                                  std::chrono::milliseconds grouping) {
  return std::make_unique<PollDirectoryWatcher>(std::move(executor), std::move(folder),
                                                std::move(filter), grouping);
}

}  // namespace corvane
