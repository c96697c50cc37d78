// The folder watcher on Windows: ReadDirectoryChangesW, waited on through
// the event loop, except for folders on network drives, which are polled.

#include <fmt/format.h>
#include <windows.h>

#include <algorithm>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/windows/object_handle.hpp>
#include <cstddef>
#include <map>
#include <optional>
#include <system_error>

#include "errors/error.h"
#include "errors/system_error_text.h"
#include "files/wide_text.h"
#include "log/escape.h"
#include "log/log.h"
#include "loop/asio.h"
#include "watchers/directory_watcher.h"
#include "watchers/directory_watcher_poll.h"
#include "watchers/folder_probe.h"
#include "watchers/remote_folder.h"
#include "watchers/watch_method.h"

namespace corvane {

namespace {

using namespace asio::experimental::awaitable_operators;
using TimePoint = std::chrono::steady_clock::time_point;

// Names made, removed or renamed, and every write to a file (the last write
// time or the size changed). Windows has no event for a writer's closing,
// so a written file is looked at until it is complete (see look_at).
constexpr DWORD WATCH_FILTER =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

// Room for the entries that arrive while the loop is busy; beyond it
// Windows drops them and says so (an overflow, which counts as a change).
constexpr DWORD BUFFER_SIZE = 64 * 1024;

// How often the path is looked at to see that it still leads to the
// folder watched: the reads do not tell. A folder removed while watched
// stays, pending deletion, until the watch lets go of it, and its read goes
// on waiting (only opening it again fails); a folder moved away goes on
// giving the read its changes.
constexpr std::chrono::seconds FOLDER_PROBE_INTERVAL{1};

std::string reason(DWORD error) { return system_error_text(error); }

[[noreturn]] void throw_cannot_watch(const std::string& folder, const std::string& why,
                                     bool missing) {
  const auto message = fmt::format("Cannot watch {}: {}.", folder, why);
  if (missing) throw FileNotFoundError(message);
  throw Error(message);
}

[[noreturn]] void throw_cannot_watch(const std::string& folder, DWORD error) {
  throw_cannot_watch(folder, reason(error),
                     error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
}

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle open_folder(const std::string& folder) {
  HANDLE handle =
      CreateFileW(wide_path(folder).c_str(), FILE_LIST_DIRECTORY,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw_cannot_watch(folder, GetLastError());
  return Handle(handle);
}

HANDLE make_event(const std::string& folder) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) throw_cannot_watch(folder, GetLastError());
  return event;
}

// What a look at a changed file found.
struct FileLook {
  enum { WRITING, UNUSABLE, READABLE } state;
  std::uint64_t size = 0;
};

// A writer that still holds the file open for writing refuses a reader
// that does not share writing: ERROR_SHARING_VIOLATION. A file gone again,
// or one that cannot be read (a folder, a broken link), is no file the
// player could be given.
FileLook look_at(const std::wstring& path) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return {GetLastError() == ERROR_SHARING_VIOLATION ? FileLook::WRITING : FileLook::UNUSABLE};
  }
  LARGE_INTEGER size;
  const bool sized = GetFileSizeEx(file, &size);
  CloseHandle(file);
  if (!sized) return {FileLook::UNUSABLE};
  return {FileLook::READABLE, static_cast<std::uint64_t>(size.QuadPart)};
}

// Waits until `event` is set. Waits on an object handle take no part in
// the cancellation by which `||` ends the slower of two waits, and such a
// wait would hold up the `||` until the event is set; this one cancels the
// handle's waits when it is asked to end.
template <class Token>
auto async_wait_event(asio::windows::object_handle& event, Token&& token) {
  return asio::async_initiate<Token, void(boost::system::error_code)>(
      [&event](auto handler) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        if (slot.is_connected()) slot.assign([&event](asio::cancellation_type) { event.cancel(); });
        event.async_wait(std::move(handler));
      },
      token);
}

class WindowsDirectoryWatcher : public DirectoryWatcher {
 public:
  WindowsDirectoryWatcher(asio::any_io_executor executor, std::string folder, FileFilter filter,
                          std::chrono::milliseconds grouping)
      : _folder(std::move(folder)),
        _filter(std::move(filter)),
        _grouping(grouping),
        _handle(open_folder(_folder)),
        _identity(probe_folder(_folder)),
        _event(executor, make_event(_folder)),
        _timer(executor) {
    if (!_identity.readable) throw_cannot_watch(_folder, _identity.reason, false);
    if (!start_read()) throw_cannot_watch(_folder, GetLastError());
  }

  ~WindowsDirectoryWatcher() override { let_go(); }

  asio::awaitable<bool> next_batch() override {
    if (_ended) co_return false;
    for (;;) {
      const bool read = co_await wait_for_news();
      const TimePoint now = std::chrono::steady_clock::now();
      if (read) take_read(now);
      look_at_due_files(now);
      if (_gone || (_probe_due <= now && !still_there(now))) co_return end_stream();
      if (_first_change && now >= batch_due()) {
        _first_change.reset();
        co_return true;
      }
    }
  }

 private:
  // A file named by a change that has not been found complete yet.
  struct Candidate {
    TimePoint due;                      // of its next look
    std::optional<std::uint64_t> size;  // at its last look, when it could be read
  };

  // Ends the read and closes the folder, so that a folder removed while
  // watched can go. The system writes into the buffer until the read has
  // ended.
  void let_go() {
    if (_reading) {
      CancelIoEx(_handle.get(), &_overlapped);
      DWORD ignored;
      GetOverlappedResult(_handle.get(), &_overlapped, &ignored, TRUE);
      _reading = false;
    }
    _handle.reset();
  }

  bool start_read() {
    _overlapped = OVERLAPPED{};
    _overlapped.hEvent = _event.native_handle();
    _reading = ReadDirectoryChangesW(_handle.get(), _buffer, BUFFER_SIZE, FALSE, WATCH_FILTER,
                                     nullptr, &_overlapped, nullptr);
    return _reading;
  }

  // Waits for the read to end or for the next timed step: the end of the
  // open batch, the next look at a file or at the folder. True when the
  // read ended.
  asio::awaitable<bool> wait_for_news() {
    _timer.expires_at(next_wake());
    auto woken = co_await (async_wait_event(_event, asio::use_awaitable) ||
                           _timer.async_wait(asio::use_awaitable));
    co_return woken.index() == 0;
  }

  TimePoint next_wake() const {
    TimePoint wake = _probe_due;
    if (_first_change) wake = std::min(wake, batch_due());
    for (const auto& [name, candidate] : _candidates) wake = std::min(wake, candidate.due);
    return wake;
  }

  // While written files are still being looked at, the batch waits for
  // them, up to the grouping time: a file renamed counts at once under its
  // old name and only after its looks under the new one.
  TimePoint batch_due() const {
    const TimePoint latest = *_first_change + _grouping;
    if (!_candidates.empty()) return latest;
    return std::min(_last_change + WATCH_SETTLE_TIME, latest);
  }

  // Takes the entries of the read that ended and starts the next read. A
  // read that fails means the folder has gone (removed, or its drive
  // lost); one that ends empty, that Windows dropped entries.
  void take_read(TimePoint now) {
    DWORD size = 0;
    const bool ok = GetOverlappedResult(_handle.get(), &_overlapped, &size, FALSE);
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    if (error == ERROR_IO_INCOMPLETE) return;
    _reading = false;
    if (!ok && error != ERROR_NOTIFY_ENUM_DIR) {
      _gone = true;
      return;
    }
    if (size == 0) {
      note_change(now);
      _probe_due = now;  // the folder's removal may empty the read too
    } else {
      take_entries(now);
    }
    if (!start_read()) _gone = true;
  }

  void take_entries(TimePoint now) {
    for (const std::byte* p = _buffer;;) {
      const auto* entry = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(p);
      const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      take_entry(entry->Action, utf8_text(name), now);
      if (entry->NextEntryOffset == 0) break;
      p += entry->NextEntryOffset;
    }
  }

  // A name removed or renamed away counts at once; a name made, written or
  // renamed to is looked at once it has been quiet for the settle time.
  void take_entry(DWORD action, const std::string& name, TimePoint now) {
    if (!_filter(name)) return;
    if (action == FILE_ACTION_REMOVED || action == FILE_ACTION_RENAMED_OLD_NAME) {
      _candidates.erase(name);
      note_change(now);
      return;
    }
    _candidates[name].due = now + WATCH_SETTLE_TIME;
  }

  // A file is complete once no writer holds it and its size has not
  // changed since the last look: a writer outside Windows' sharing rules
  // (a program on the other side of Wine, say) shows at least its progress.
  void look_at_due_files(TimePoint now) {
    for (auto it = _candidates.begin(); it != _candidates.end();) {
      Candidate& candidate = it->second;
      if (candidate.due > now) {
        ++it;
        continue;
      }
      const FileLook look = look_at(wide_path(file_path(it->first)));
      const bool complete = look.state == FileLook::READABLE && candidate.size == look.size;
      if (complete) note_change(now);
      if (complete || look.state == FileLook::UNUSABLE) {
        it = _candidates.erase(it);
        continue;
      }
      candidate.due = now + WATCH_SETTLE_TIME;
      candidate.size = look.state == FileLook::READABLE ? std::optional(look.size) : std::nullopt;
      ++it;
    }
  }

  std::string file_path(const std::string& name) const {
    const bool separated = !_folder.empty() && (_folder.back() == '\\' || _folder.back() == '/');
    return separated ? _folder + name : _folder + "\\" + name;
  }

  // Whether the path still leads to the folder being watched.
  bool still_there(TimePoint now) {
    _probe_due = now + FOLDER_PROBE_INTERVAL;
    return _identity.same_folder(probe_folder(_folder));
  }

  void note_change(TimePoint now) {
    _last_change = now;
    if (!_first_change) _first_change = now;
  }

  bool end_stream() {
    component_log(WATCH_LOG).debug(
        fmt::format("Stopped watching {}: {}.", escape_control(_folder), FOLDER_GONE));
    _ended = true;
    let_go();
    const bool pending = _first_change.has_value();
    _first_change.reset();
    return pending;
  }

  std::string _folder;
  FileFilter _filter;
  std::chrono::milliseconds _grouping;
  Handle _handle;
  FolderProbe _identity;                // the folder as the watch began
  asio::windows::object_handle _event;  // set when the read ends
  asio::steady_timer _timer;
  OVERLAPPED _overlapped{};
  alignas(DWORD) std::byte _buffer[BUFFER_SIZE];
  bool _reading = false;
  std::map<std::string, Candidate> _candidates;
  std::optional<TimePoint> _first_change;  // set while a batch is open
  TimePoint _last_change;
  TimePoint _probe_due = std::chrono::steady_clock::now() + FOLDER_PROBE_INTERVAL;
  bool _gone = false;
  bool _ended = false;
};

}  // namespace

std::unique_ptr<DirectoryWatcher> watch_directory(asio::any_io_executor executor,
                                                  std::string folder, FileFilter filter,
                                                  std::chrono::milliseconds grouping) {
  const WatchMethod method =
      is_remote_folder(folder) ? WatchMethod::POLLING : WatchMethod::NOTIFICATIONS;
  component_log(WATCH_LOG).debug(watch_method_line(folder, method));
  if (method == WatchMethod::POLLING) {
    return poll_directory(std::move(executor), std::move(folder), std::move(filter), grouping);
  }
  return std::make_unique<WindowsDirectoryWatcher>(std::move(executor), std::move(folder),
                                                   std::move(filter), grouping);
}

}  // namespace corvane
