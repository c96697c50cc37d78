#ifndef CORVANE_ERRORS_ERROR_H_
#define CORVANE_ERRORS_ERROR_H_

#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>

namespace corvane {

// Base of the program's own errors. The message is the text meant for the
// user; the place where the error was raised is kept for the full trace that
// debug mode writes. Causes are attached the standard way, by throwing with
// std::throw_with_nested from a catch block.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message,
                 std::source_location where = std::source_location::current())
      : std::runtime_error(message), _where(where) {}

  const std::source_location& where() const { return _where; }

 private:
  std::source_location _where;
};

// An argument or a setting had a value that cannot be used.
class ValueError : public Error {
 public:
  using Error::Error;
};

// A required key is missing from a settings mapping.
class KeyError : public Error {
 public:
  using Error::Error;
};

// A file that must exist was not found.
class FileNotFoundError : public Error {
 public:
  using Error::Error;
};

// The error's type name for reports, e.g. "corvane::ValueError".
std::string error_type_name(const std::exception& e);

// The full trace of an error: each cause first, then the error itself, each
// as its type and message, with the place it was raised where known. Ends
// with the line "<type>: <message>" of `e`.
std::string format_trace(const std::exception& e);

// Same, for an exception_ptr (anything thrown, not only std::exception).
std::string format_trace(std::exception_ptr e);

}  // namespace corvane

#endif  // CORVANE_ERRORS_ERROR_H_
