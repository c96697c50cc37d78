#ifndef CORVANE_TESTING_ERROR_MESSAGE_H_
#define CORVANE_TESTING_ERROR_MESSAGE_H_

#include <fmt/format.h>

#include <exception>
#include <string>
#include <typeinfo>
#include <utility>

namespace corvane::testing {

// The message of the error of type `E` that `call` throws, for a test to
// compare with the text it expects. When `call` throws nothing, the result
// says so ("<no ... thrown>"), which fails that comparison where the test
// made it; an error of another type passes through and fails the test.
template <class E = std::exception, class F>
std::string error_message(F&& call) {
  try {
    std::forward<F>(call)();
  } catch (const E& e) {
    return e.what();
  }
  // Formatted rather than added up: GCC 12 warns falsely on the sum.
  return fmt::format("<no {} thrown>", typeid(E).name());
}

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_ERROR_MESSAGE_H_
