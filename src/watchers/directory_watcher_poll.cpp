#include "watchers/directory_watcher_poll.h"

#include <fmt/format.h>

#include <boost/asio/use_awaitable.hpp>
#include <system_error>

#include "errors/error.h"
#include "files/list_files.h"
#include "files/native_path.h"
#include "files/time_limited_call.h"
#include "log/escape.h"
#include "log/log.h"
#include "loop/asio.h"
#include "watchers/attribute_cache.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// The folder listings' rule. The entry answers is_regular_file from the type
// the folder reported and examines the target only for a link or when no
// type was reported, so the rule is asked with the type left open and costs
// no query of its own.
bool is_media_file(const fs::directory_entry& entry) {
  return is_listed_file(fs::file_type::unknown, [&] {
    std::error_code error;
    return entry.is_regular_file(error);
  });
}

}  // namespace

PollDirectoryWatcher::PollDirectoryWatcher(asio::any_io_executor executor, std::string folder,
                                           FileFilter filter, std::chrono::milliseconds grouping,
                                           std::chrono::milliseconds interval,
                                           std::optional<std::chrono::milliseconds> still,
                                           const Clock& clock)
    : _folder(std::move(folder)),
      _filter(std::move(filter)),
      _grouping(grouping),
      _interval(interval),
      _still(still ? *still : attribute_cache_time(_folder)),
      _clock(clock),
      _timer(std::move(executor)) {
  std::error_code error;
  auto listing = list(error);
  if (!listing) {
    const auto message = fmt::format("Cannot watch {}: {}.", _folder, error.message());
    if (error == std::errc::no_such_file_or_directory) throw FileNotFoundError(message);
    throw Error(message);
  }
  _listing = std::move(*listing);
  _counted = _listing;
  _last_listing = _clock.steady_now();
  for (const auto& [name, state] : _listing) _still_since.emplace(name, _last_listing);
}

std::optional<PollDirectoryWatcher::Listing> PollDirectoryWatcher::list(
    std::error_code& error) const {
  try {
    // The thread may outlive this watcher: it works on copies.
    Taken taken = call_with_time_limit(_folder, "listing", [folder = _folder, filter = _filter] {
      Taken t;
      t.listing = list_now(folder, filter, t.error);
      return t;
    });
    error = taken.error;
    return std::move(taken.listing);
  } catch (const FileSystemTimeout&) {
    error = std::make_error_code(std::errc::timed_out);
    return std::nullopt;
  }
}

asio::awaitable<std::optional<PollDirectoryWatcher::Listing>> PollDirectoryWatcher::co_list(
    std::error_code& error) const {
  // Named, not a temporary of the co_await: GCC 12 destroys such
  // temporaries twice.
  auto take = [folder = _folder, filter = _filter] {
    Taken t;
    t.listing = list_now(folder, filter, t.error);
    return t;
  };
  std::optional<Taken> taken;
  try {
    taken = co_await co_call_with_time_limit(_folder, "listing", std::move(take));
  } catch (const FileSystemTimeout&) {
  }
  if (!taken) {
    error = std::make_error_code(std::errc::timed_out);
    co_return std::nullopt;
  }
  error = taken->error;
  co_return std::move(taken->listing);
}

std::optional<PollDirectoryWatcher::Listing> PollDirectoryWatcher::list_now(
    const std::string& folder, const FileFilter& filter, std::error_code& error) {
  Listing listing;
  fs::directory_iterator it(native_path(folder), error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::string name = utf8_path(it->path().filename());
    // A file may vanish between the listing and these queries; then it is
    // simply not part of this listing.
    std::error_code gone;
    if (!filter(name) || !is_media_file(*it)) continue;
    const auto modified = it->last_write_time(gone);
    const auto size = gone ? 0 : it->file_size(gone);
    if (gone) continue;
    listing.emplace(std::move(name), FileState{modified, size});
  }
  if (error) return std::nullopt;
  return listing;
}

asio::awaitable<bool> PollDirectoryWatcher::next_batch() {
  if (_ended) co_return false;
  for (;;) {
    auto wake = _last_listing + _interval;
    if (_first_change) wake = std::min(wake, *_first_change + _grouping);
    _timer.expires_after(wake - _clock.steady_now());
    co_await _timer.async_wait(asio::use_awaitable);

    const auto now = _clock.steady_now();
    if (_first_change && now >= *_first_change + _grouping) {
      // Grouped long enough; what changed since the last listing is seen
      // by the next one and opens the next batch.
      _first_change.reset();
      co_return true;
    }
    std::error_code error;
    auto listing = co_await co_list(error);
    const TimePoint previous = _last_listing;
    _last_listing = now;
    if (!listing) co_return end_stream(error);
    const Compared compared = compare(std::move(*listing), now);
    if (compared.changed) {
      if (!_first_change) _first_change = previous;
    } else if (_first_change && !compared.pending) {
      _first_change.reset();
      co_return true;
    }
  }
}

PollDirectoryWatcher::Compared PollDirectoryWatcher::compare(Listing listing, TimePoint now) {
  Compared compared;
  // Removed files count at once.
  for (auto it = _counted.begin(); it != _counted.end();) {
    if (listing.contains(it->first)) {
      ++it;
    } else {
      it = _counted.erase(it);
      compared.changed = true;
    }
  }
  // New and changed files count once they are as the previous listing saw
  // them, and have been so for longer than the attribute cache can hide a
  // writer's progress; until then they may still be being written.
  std::map<std::string, TimePoint> still_since;
  for (const auto& [name, state] : listing) {
    const auto seen = _listing.find(name);
    const bool same = seen != _listing.end() && seen->second == state;
    const TimePoint since = same ? _still_since.at(name) : now;
    still_since.emplace(name, since);
    if (!same || now - since <= _still) {
      compared.pending = true;
      continue;
    }
    const auto counted = _counted.find(name);
    if (counted == _counted.end() || counted->second != state) {
      _counted.insert_or_assign(name, state);
      compared.changed = true;
    }
  }
  _listing = std::move(listing);
  _still_since = std::move(still_since);
  return compared;
}

bool PollDirectoryWatcher::end_stream(const std::error_code& error) {
  const bool gone =
      error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
  component_log(WATCH_LOG).debug(fmt::format("Stopped watching {}: {}.", escape_control(_folder),
                                             gone ? FOLDER_GONE : error.message()));
  _ended = true;
  const bool pending = _first_change.has_value();
  _first_change.reset();
  return pending;
}

std::unique_ptr<DirectoryWatcher> poll_directory(asio::any_io_executor executor, std::string folder,
                                                 FileFilter filter,
                                                 std::chrono::milliseconds grouping,
                                                 std::chrono::milliseconds interval) {
  return std::make_unique<PollDirectoryWatcher>(std::move(executor), std::move(folder),
                                                std::move(filter), grouping, interval);
}

}  // namespace corvane
