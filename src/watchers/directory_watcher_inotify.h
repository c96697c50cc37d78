#ifndef CORVANE_WATCHERS_DIRECTORY_WATCHER_INOTIFY_H_
#define CORVANE_WATCHERS_DIRECTORY_WATCHER_INOTIFY_H_

#include <chrono>
#include <memory>
#include <string>

#include "loop/asio.h"
#include "watchers/directory_watcher.h"

namespace corvane {

// Makes one inotify instance as inotify_init1 does: a non-blocking
// descriptor closed on exec, or -1 with errno set.
using InotifyInstanceMaker = int (*)();

// The instance maker of watch_directory.
int make_inotify_instance();

// watch_directory on Linux, with the inotify instance made by
// `make_instance`. When the kernel refuses an instance or a watch for want
// of them (fs.inotify.max_user_instances or max_user_watches used up, by
// corvane or by another program), the folder is polled instead, with the
// warning "Cannot watch <folder> by inotify (<reason>); watching it by
// polling."; any other refusal fails as watch_directory says.
std::unique_ptr<DirectoryWatcher> watch_directory_with(asio::any_io_executor executor,
                                                       std::string folder, FileFilter filter,
                                                       std::chrono::milliseconds grouping,
                                                       InotifyInstanceMaker make_instance);

}  // namespace corvane

#endif  // CORVANE_WATCHERS_DIRECTORY_WATCHER_INOTIFY_H_
