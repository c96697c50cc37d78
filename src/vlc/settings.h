#ifndef CORVANE_VLC_SETTINGS_H_
#define CORVANE_VLC_SETTINGS_H_

#include <string>
#include <string_view>

#include "yaml/value.h"

namespace corvane {

// The value under `key` of the VLC settings group. Throws KeyError naming
// the key when the group has no such value.
const Value& vlc_setting(const Value& vlc_group, std::string_view key);

// The address of VLC's web interface: "http://", the `host` value, ":",
// the `port` value (a number in decimal, a text unchanged).
std::string vlc_base_url(const Value& vlc_group);

}  // namespace corvane

#endif  // CORVANE_VLC_SETTINGS_H_
