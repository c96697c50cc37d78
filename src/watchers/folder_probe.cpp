/*
 * Looks at a folder within a time limit, for blocking callers and coroutines alike, and turns a
 * timeout into a probe whose reason is the timeout's text.
 */
#include "watchers/folder_probe.h"

#include <optional>

#include "files/time_limited_call.h"

namespace corvane {

FolderProbe probe_folder_in_time(const std::string& path, std::chrono::milliseconds limit) {
  try {
    return call_with_time_limit(
        path, "look at the folder", [path] { return probe_folder(path); }, limit);
  } catch (const FileSystemTimeout& e) {
    FolderProbe probe;
    probe.reason = e.what();
    return probe;
  }
}

// The coroutine keeps `path` by reference and starts only when awaited, so the caller's string
// must outlive the await.
asio::awaitable<FolderProbe> co_probe_folder_in_time(const std::string& path,
                                                     std::chrono::milliseconds limit) {
  // Named, not a temporary of the co_await: GCC 12 destroys such
  // temporaries twice.
  auto look = [path] { return probe_folder(path); };
  std::optional<FolderProbe> probe;
  std::string timeout;
  try {
    probe = co_await co_call_with_time_limit(path, "look at the folder", std::move(look), limit);
  } catch (const FileSystemTimeout& e) {
    timeout = e.what();
  }
  // Empty only after a timeout: any other exception has already left the coroutine.
  if (probe) co_return *probe;
  FolderProbe unanswered;
  unanswered.reason = timeout;
  co_return unanswered;
}

}  // namespace corvane
