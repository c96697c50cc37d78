/*
 * Turns the choice of watch_method_for into a cache time: 60000 ms for polling, zero for other
 * methods.
 */
#include "watchers/attribute_cache.h"

#include "watchers/watch_method.h"

namespace corvane {

std::chrono::milliseconds attribute_cache_time_for(std::uint64_t file_system_type) {
  return watch_method_for(file_system_type) == WatchMethod::POLLING
             ? std::chrono::milliseconds(NETWORK_ATTRIBUTE_CACHE)
             : std::chrono::milliseconds(0);
}

}  // namespace corvane
