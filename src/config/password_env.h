#ifndef CORVANE_CONFIG_PASSWORD_ENV_H_
#define CORVANE_CONFIG_PASSWORD_ENV_H_

#include "config/config_file.h"

namespace corvane {

// Environment variable whose value, when set and not empty, replaces the
// setting vlc.password. It lets a service keep the password in a file that
// only root and the service's user can read, apart from the settings.
inline constexpr const char* PASSWORD_ENV_VAR = "CORVANE_VLC_PASSWORD";

// `merged` with vlc.password replaced by `password` when that is given and
// not empty; unchanged otherwise. The value is taken as a text, whatever it
// looks like. A `vlc` that is no mapping is left for check_config to refuse.
MergedConfig with_password(MergedConfig merged, const char* password);

// with_password(merged, the value of PASSWORD_ENV_VAR in this process).
MergedConfig with_password_from_environment(MergedConfig merged);

}  // namespace corvane

#endif  // CORVANE_CONFIG_PASSWORD_ENV_H_
