#ifndef CORVANE_WATCHERS_DIRECTORY_WATCHER_H_
#define CORVANE_WATCHERS_DIRECTORY_WATCHER_H_

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "loop/asio.h"

namespace corvane {

// Decides from a file's name alone (its last path component) whether
// changes to it count. It may be called on any thread.
using FileFilter = std::function<bool(std::string_view name)>;

// How long changes must have been quiet before their batch is reported.
// The polling watcher can only notice quiet at its scans, so its batches
// settle after one scan without news instead.
inline constexpr std::chrono::milliseconds WATCH_SETTLE_TIME{200};

// Name of the folder watchers' own log (see component_log).
inline constexpr const char* WATCH_LOG = "watch";

// The reason given in the debug line "Stopped watching <folder>: <reason>."
// when the watched folder has gone.
inline constexpr const char* FOLDER_GONE = "the folder was removed or moved";

// Watches one folder for changes to its own files (not to sub-folders and
// their contents): files added, changed or removed after the watch began.
// Files already there when it began are no change. A file counts when it is
// complete: closed after writing, moved in, made as a link, or removed; a
// file still being written does not count yet.
class DirectoryWatcher {
 public:
  virtual ~DirectoryWatcher() = default;

  // Waits, without holding the loop, for the next batch of changes to files
  // that the filter accepts, and returns true. A batch is reported once
  // the changes have been quiet for the settle time, and at the latest when
  // the grouping time has passed since its first change; later changes
  // start the next batch.
  //
  // Returns false when the stream of batches has ended because the folder
  // went away (removed, moved, unmounted, or no longer readable); changes
  // seen before that are still reported first, and the end is logged as a
  // debug line in WATCH_LOG (the source watch that owns the watcher tells
  // the user). Every later call returns false at once.
  //
  // One call at a time; the watcher must outlive the call.
  virtual asio::awaitable<bool> next_batch() = 0;
};

// Starts watching `folder` with the platform's watcher, the one that works
// for the folder's file system (polling where the platform's notifications
// miss changes), and tells which in a debug line of WATCH_LOG. Changes to files
// whose name `filter` accepts are grouped for at most `grouping`.
// Throws FileNotFoundError when the folder does not exist and Error when it
// cannot be watched otherwise, both as "Cannot watch <folder>: <reason>.".
std::unique_ptr<DirectoryWatcher> watch_directory(asio::any_io_executor executor,
                                                  std::string folder, FileFilter filter,
                                                  std::chrono::milliseconds grouping);

}  // namespace corvane

#endif  // CORVANE_WATCHERS_DIRECTORY_WATCHER_H_
