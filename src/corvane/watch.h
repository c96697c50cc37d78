#ifndef CORVANE_CORVANE_WATCH_H_
#define CORVANE_CORVANE_WATCH_H_

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <string>

#include "loop/asio.h"
#include "watchers/directory_watcher.h"
#include "watchers/watchers.h"

namespace corvane {

// How long the folder watches group changes that keep coming.
inline constexpr std::chrono::milliseconds WATCH_GROUPING_TIME{3600};

// Watches the source folder `path` for changes to the files that `filter`
// accepts (the media and playlist files), grouped for at most
// WATCH_GROUPING_TIME. For each batch it logs "Changes detected in <path>."
// on the program logger and calls `action`, which finishes before the next
// batch is taken. Returns when the watcher ends its stream (the folder went
// away). Catches nothing: a failure to start the watch (see
// watch_directory) or of `action` passes out unchanged.
asio::awaitable<void> watch_coro(std::string path, SourceFileFilter filter,
                                 std::function<void()> action);

// The loop of watch_coro over a watcher that is already running.
asio::awaitable<void> report_batches(DirectoryWatcher& watcher, std::string path,
                                     std::function<void()> action);

}  // namespace corvane

#endif  // CORVANE_CORVANE_WATCH_H_
