#ifndef CORVANE_WATCHERS_FOLDER_PROBE_H_
#define CORVANE_WATCHERS_FOLDER_PROBE_H_

#include <chrono>
#include <cstdint>
#include <string>

#include "files/time_limited_call.h"
#include "loop/asio.h"

namespace corvane {

// What a folder's path leads to at one moment.
struct FolderProbe {
  bool readable = false;  // a folder that can be listed
  std::string reason;     // why not, when it is not
  // Whether the path leads to a folder at all, readable or not (false when
  // nothing is there, or a file; also false when the look did not finish).
  bool there = false;
  // Which folder it is (symbolic links followed): another folder moved in
  // under the same name, or a link pointed elsewhere, gives other values.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool same_folder(const FolderProbe& other) const {
    return readable && other.readable && device == other.device && inode == other.inode;
  }
};

// Looks at `path`, following symbolic links, and opens the folder to see
// that it can be listed. Cheap: one stat and one open.
FolderProbe probe_folder(const std::string& path);

// probe_folder on a thread of its own, waited for at most `limit` (see
// call_with_time_limit): a folder that does not answer in time, or whose
// earlier look has not finished, is not readable, with the reason "the look
// at the folder did not finish within 5 seconds".
FolderProbe probe_folder_in_time(const std::string& path,
                                 std::chrono::milliseconds limit = FILE_SYSTEM_LIMIT);

// probe_folder_in_time for a task of the event loop: the task waits for the
// look, the loop does not (see co_call_with_time_limit).
asio::awaitable<FolderProbe> co_probe_folder_in_time(
    const std::string& path, std::chrono::milliseconds limit = FILE_SYSTEM_LIMIT);

}  // namespace corvane

#endif  // CORVANE_WATCHERS_FOLDER_PROBE_H_
