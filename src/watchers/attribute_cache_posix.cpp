/*
 * Looks up the folder's file system type with statfs and maps it to a cache time, zero on failure.
 */
#include <sys/vfs.h>

#include "watchers/attribute_cache.h"

namespace corvane {

std::chrono::milliseconds attribute_cache_time(const std::string& folder) {
  struct statfs file_system;
  if (::statfs(folder.c_str(), &file_system) != 0) return std::chrono::milliseconds(0);
  return attribute_cache_time_for(static_cast<std::uint64_t>(file_system.f_type));
}

}  // namespace corvane
