#ifndef CORVANE_WATCHERS_DIRECTORY_WATCHER_POLL_H_
#define CORVANE_WATCHERS_DIRECTORY_WATCHER_POLL_H_

#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "clock/clock.h"
#include "loop/asio.h"
#include "watchers/directory_watcher.h"

namespace corvane {

// The portable watcher: it lists the folder every `interval` and compares
// the names, modification times and sizes of the accepted files with the
// last listing. The listing runs on the loop's thread.
//
// A new or changed file counts only once two listings in a row find it with
// the same size and modification time, and it has kept them for longer than
// the attribute cache of the folder's file system (see attribute_cache.h):
// on a local disk a file still being written does not count until it has
// been still for one interval; on a network share, where a writer on
// another machine shows its progress only when the cache is renewed, not
// before it has been still for longer than that cache. A removed file
// counts at once.
//
// A batch settles at the first listing that finds nothing new and no file
// still changing. Its
// grouping time counts from the listing before the one that saw the first
// change, the earliest moment that change can have happened.
//
// Limit: a file rewritten with the same size and modification time (a copy
// that keeps the source's times) is no change to it.
class PollDirectoryWatcher : public DirectoryWatcher {
 public:
  static constexpr std::chrono::milliseconds DEFAULT_INTERVAL{1000};

  // Lists the folder once at once, so the files already there are no
  // change. Throws as watch_directory does. `still` is how long a file must
  // have kept its size and modification time before it counts (beyond the
  // two listings); none: the attribute cache time of the folder's file
  // system. Times are read from `clock`'s steady time.
  PollDirectoryWatcher(asio::any_io_executor executor, std::string folder, FileFilter filter,
                       std::chrono::milliseconds grouping,
                       std::chrono::milliseconds interval = DEFAULT_INTERVAL,
                       std::optional<std::chrono::milliseconds> still = std::nullopt,
                       const Clock& clock = system_clock());

  asio::awaitable<bool> next_batch() override;

 private:
  struct FileState {
    std::filesystem::file_time_type modified;
    std::uintmax_t size;
    friend bool operator==(const FileState&, const FileState&) = default;
  };
  using Listing = std::map<std::string, FileState>;
  using TimePoint = std::chrono::steady_clock::time_point;

  struct Compared {
    bool changed = false;  // a file counted: removed, or new or changed and now still
    bool pending = false;  // a new or changed file has not been still for long enough
  };

  // The folder's listing, taken on a thread of its own within
  // FILE_SYSTEM_LIMIT: a listing that does not finish in time fails with
  // std::errc::timed_out.
  // A listing and the error that ended it, as taken on a thread of its own.
  struct Taken {
    std::optional<Listing> listing;
    std::error_code error;
  };
  std::optional<Listing> list(std::error_code& error) const;
  // The same for a task of the event loop, which the listing does not hold.
  asio::awaitable<std::optional<Listing>> co_list(std::error_code& error) const;
  static std::optional<Listing> list_now(const std::string& folder, const FileFilter& filter,
                                         std::error_code& error);
  // Compares `listing`, made at `now`, with the last listing and with the
  // files counted, and keeps it as the last listing.
  Compared compare(Listing listing, TimePoint now);
  // Ends the stream; true when a batch was still open (report it first).
  bool end_stream(const std::error_code& error);

  std::string _folder;
  FileFilter _filter;
  std::chrono::milliseconds _grouping;
  std::chrono::milliseconds _interval;
  std::chrono::milliseconds _still;
  const Clock& _clock;
  asio::steady_timer _timer;
  Listing _listing;  // the last listing
  // For each file of the last listing, the first listing that found it as
  // it is now.
  std::map<std::string, TimePoint> _still_since;
  Listing _counted;  // the files as they last counted
  TimePoint _last_listing;
  std::optional<TimePoint> _first_change;  // set while a batch is open
  bool _ended = false;
};

// The polling watcher of `folder` behind the common interface: what the
// platform's watch_directory gives where the system has no change
// notifications, and what a folder gets whose changes the notifications
// cannot see.
std::unique_ptr<DirectoryWatcher> poll_directory(
    asio::any_io_executor executor, std::string folder, FileFilter filter,
    std::chrono::milliseconds grouping,
    std::chrono::milliseconds interval = PollDirectoryWatcher::DEFAULT_INTERVAL);

}  // namespace corvane

#endif  // CORVANE_WATCHERS_DIRECTORY_WATCHER_POLL_H_
