#ifndef CORVANE_TESTING_ENVIRONMENT_H_
#define CORVANE_TESTING_ENVIRONMENT_H_

#include <optional>
#include <string>

namespace corvane::testing {

// Sets the variable `name` of this process's environment to `value`, or
// removes it for std::nullopt, while alive, and restores its earlier state
// afterwards. Children started meanwhile inherit it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string _name;
  std::optional<std::string> _old;
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_ENVIRONMENT_H_
