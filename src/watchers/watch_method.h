#ifndef CORVANE_WATCHERS_WATCH_METHOD_H_
#define CORVANE_WATCHERS_WATCH_METHOD_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "defaults/platform.h"

namespace corvane {

// How a folder's changes can be found.
enum class WatchMethod {
  NOTIFICATIONS,  // the kernel reports them
  POLLING,        // only listing the folder again and again sees them
};

// The method for a folder on the file system of type `file_system_type`
// (statfs's f_type). The kernel only reports changes made through itself:
// on network and cluster file systems (NFS, SMB and CIFS, 9p, Ceph, AFS and
// the like) and on FUSE file systems the changes that another machine or
// the FUSE server makes are never reported, so those are polled.
WatchMethod watch_method_for(std::uint64_t file_system_type);

// The debug line that tells how `folder` is watched on `platform`.
std::string watch_method_line(std::string_view folder, WatchMethod method,
                              Platform platform = current_platform());

}  // namespace corvane

#endif  // CORVANE_WATCHERS_WATCH_METHOD_H_
