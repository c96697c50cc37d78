/*
 * Overlays a password from the process environment on merged settings, so it wins over both file
 * and defaults.
 */
#include "config/password_env.h"

#include <cstdlib>
#include <string>

namespace corvane {

MergedConfig with_password(MergedConfig merged, const char* password) {
  // The null test comes first because getenv returns null for an unset variable.
  if (password == nullptr || *password == '\0' || !merged.VLC.is_mapping()) return merged;
  merged.VLC.set("password", Value(std::string(password)));
  return merged;
}

MergedConfig with_password_from_environment(MergedConfig merged) {
  return with_password(std::move(merged), std::getenv(PASSWORD_ENV_VAR));
}

}  // namespace corvane
