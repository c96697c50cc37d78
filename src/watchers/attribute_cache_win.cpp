#include "watchers/attribute_cache.h"
#include "watchers/remote_folder.h"

namespace corvane {

// Windows tells no file system type that attribute_cache_time_for knows;
// the drive type tells the shared folders instead.
std::chrono::milliseconds attribute_cache_time(const std::string& folder) {
  return is_remote_folder(folder) ? std::chrono::milliseconds(NETWORK_ATTRIBUTE_CACHE)
                                  : std::chrono::milliseconds(0);
}

}  // namespace corvane
