#include "testing/environment.h"

#include <cstdlib>

namespace corvane::testing {

namespace {

// Sets or removes (std::nullopt) one variable of this process's environment.
void set_variable(const std::string& name, const std::optional<std::string>& value) {
  // Windows' C library has no setenv; "NAME=" removes a variable there.
#if defined(_WIN32)
  _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
#endif
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : _name(std::move(name)) {
  if (const char* old = std::getenv(_name.c_str())) _old = old;
  set_variable(_name, value);
}

ScopedEnv::~ScopedEnv() { set_variable(_name, _old); }

}  // namespace corvane::testing
