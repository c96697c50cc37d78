#ifndef CORVANE_WATCHERS_ATTRIBUTE_CACHE_H_
#define CORVANE_WATCHERS_ATTRIBUTE_CACHE_H_

#include <chrono>
#include <cstdint>
#include <string>

namespace corvane {

// How long a network file system may keep showing a file's old size and
// modification time after a writer on another machine changed it: NFS
// caches them for up to 60 seconds (acregmax), SMB and CIFS for 1 second
// (actimeo), sshfs and other FUSE file systems for their own timeouts. One
// time covers them all: the largest default, NFS's.
inline constexpr std::chrono::seconds NETWORK_ATTRIBUTE_CACHE{60};

// The attribute cache time of a file system of type `file_system_type`
// (statfs's f_type): NETWORK_ATTRIBUTE_CACHE for the file systems polled
// because they are shared with other machines (see watch_method_for), none
// for a local one, whose attributes are always current.
std::chrono::milliseconds attribute_cache_time_for(std::uint64_t file_system_type);

// The attribute cache time of the file system that holds `folder`; none
// when it cannot be told (the folder is unreadable, or the platform does
// not say).
std::chrono::milliseconds attribute_cache_time(const std::string& folder);

}  // namespace corvane

#endif  // CORVANE_WATCHERS_ATTRIBUTE_CACHE_H_
