#ifndef CORVANE_CONFIG_SHOWN_VALUE_H_
#define CORVANE_CONFIG_SHOWN_VALUE_H_

#include <string>
#include <string_view>

#include "yaml/value.h"

namespace corvane {

// The key whose value no message shows, in whatever mapping it stands: the
// password of VLC's web interface.
inline constexpr std::string_view SECRET_KEY = "password";

// A settings value as the settings' messages show it: Value::repr(), with
// the value under every key SECRET_KEY written as its kind, e.g.
// "[{path: '/bin/true', password: <a text, not shown>}]". Every message
// that renders a settings value goes through this.
std::string shown_value(const Value& value);

}  // namespace corvane

#endif  // CORVANE_CONFIG_SHOWN_VALUE_H_
