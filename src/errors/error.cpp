#include "errors/error.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

#include "log/escape.h"

namespace corvane {

namespace {

std::string demangle(const char* mangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

// The chain from the outermost error inward; std::throw_with_nested wraps
// the cause, so the innermost is the original failure.
void collect(const std::exception& e, std::vector<const std::exception*>* chain) {
  chain->push_back(&e);
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception& cause) {
    collect(cause, chain);
  } catch (...) {
  }
}

std::string describe(const std::exception& e) {
  std::string text;
  if (const auto* own = dynamic_cast<const Error*>(&e)) {
    const auto& w = own->where();
    text = fmt::format("  raised at {}:{} in {}\n", w.file_name(), w.line(), w.function_name());
  }
  // The message may carry a path or a reply of VLC: it stays on its line.
  return text + fmt::format("{}: {}", error_type_name(e), escape_control(e.what()));
}

}  // namespace

std::string error_type_name(const std::exception& e) {
  std::string name = demangle(typeid(e).name());
  // Nested wrappers add a type of their own; report the error the user knows.
  static const std::string NESTED = "std::_Nested_exception<";
  if (name.rfind(NESTED, 0) == 0 && name.back() == '>') {
    name = name.substr(NESTED.size(), name.size() - NESTED.size() - 1);
  }
  return name;
}

std::string format_trace(const std::exception& e) {
  std::vector<const std::exception*> chain;
  collect(e, &chain);
  // The original failure first and the error that ended the run last, so
  // the last line is what the user was told.
  std::string text = "Traceback (most recent error last):\n";
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) text += "\n\nThe above error caused the following error:\n\n";
    text += describe(**it);
  }
  return text;
}

std::string format_trace(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& error) {
    return format_trace(error);
  } catch (...) {
    return "Traceback (most recent error last):\nunknown error: (not a standard exception)";
  }
}

}  // namespace corvane
