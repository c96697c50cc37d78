/*
 * Looks up required values in the VLC settings group and joins two of them into the web address,
 * which therefore throws KeyError when either is absent.
 */
#include "vlc/settings.h"

#include <fmt/format.h>

#include "utils/error.h"

namespace corvane {

const Value& vlc_setting(const Value& vlc_group, std::string_view key) {
  const Value* value = vlc_group.find(key);
  if (value == nullptr) {
    throw KeyError(fmt::format("The VLC settings (vlc) have no value for '{}'.", key));
  }
  return *value;
}

std::string vlc_base_url(const Value& vlc_group) {
  return "http://" + vlc_setting(vlc_group, "host").str() + ":" +
         vlc_setting(vlc_group, "port").str();
}

}  // namespace corvane
