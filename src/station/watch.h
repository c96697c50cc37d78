#ifndef CORVANE_STATION_WATCH_H_
#define CORVANE_STATION_WATCH_H_

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "loop/asio.h"
#include "loop/timers.h"
#include "watchers/directory_watcher.h"
#include "watchers/source_file_filter.h"

namespace corvane {

// How long the folder watches group changes that keep coming.
inline constexpr std::chrono::milliseconds WATCH_GROUPING_TIME{3600};

// How often a folder watch looks whether its path still leads to the
// folder it watches.
inline constexpr std::chrono::milliseconds FOLDER_CHECK_INTERVAL{1000};

// Starts a directory watcher as watch_directory does.
using StartWatcher = std::function<std::unique_ptr<DirectoryWatcher>(
    asio::any_io_executor, std::string, FileFilter, std::chrono::milliseconds)>;

// Watches the source folder `path` for changes to the files that `filter`
// accepts (the media and playlist files), grouped for at most
// WATCH_GROUPING_TIME. For each batch it logs "Changes detected in <path>."
// on the program logger and calls `action`, which finishes before the next
// batch is taken.
//
// The folder may come and go while the watch runs. Once a second it looks
// whether `path` still leads to the folder it watches (links followed).
// When the folder is gone or cannot be listed, it warns "<path> is missing
// or unreadable (<reason>); it plays as empty until it is back." once, calls
// `action`, and waits for the folder; when it is back it logs "<path> is
// back; watching it again.", watches it again and calls `action`. When the
// path leads to another folder (one moved in under the same name, a link
// pointed elsewhere), it logs "<path> leads to another folder now; watching
// that one.", watches that one and calls `action`.
//
// Never returns. A failure to start the first watch (see watch_directory)
// or of `action` passes out unchanged.
asio::awaitable<void> watch_coro(std::string path, SourceFileFilter filter,
                                 std::function<void()> action);

// watch_coro with the watchers that `start` makes, looking at the path
// every `check_interval`; its pauses are waits on `timers`, which must
// outlive it.
asio::awaitable<void> watch_source(std::string path, SourceFileFilter filter,
                                   std::function<void()> action, StartWatcher start,
                                   std::chrono::milliseconds check_interval = FOLDER_CHECK_INTERVAL,
                                   Timers& timers = steady_timers());

// The loop of one watch over a watcher that is already running: returns
// when the watcher ends its stream.
asio::awaitable<void> report_batches(DirectoryWatcher& watcher, std::string path,
                                     std::function<void()> action);

}  // namespace corvane

#endif  // CORVANE_STATION_WATCH_H_
