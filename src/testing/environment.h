#ifndef CORVANE_TESTING_ENVIRONMENT_H_
#define CORVANE_TESTING_ENVIRONMENT_H_

#include <optional>
#include <string>

namespace corvane::testing {

// Sets the variable `name` of this process's environment to `value`, or
// removes it for std::nullopt, for the life of the object; then puts back
// what was there.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, std::optional<std::string> value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string _name;
  std::optional<std::string> _old;
};

// Sets or removes (std::nullopt) one variable of this process's environment.
void set_variable(const std::string& name, const std::optional<std::string>& value);

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_ENVIRONMENT_H_
