/*
 * Resolves the process's own executable by reading a procfs link.
 */
#include <filesystem>
#include <system_error>

#include "config/executable_path.h"
#include "errors/error.h"

namespace corvane {

std::string executable_path() {
  // Linux names the running executable here.
  std::error_code error;
  // The error_code overload does not throw filesystem_error, so a failed read surfaces as Error.
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw Error("Cannot find the path of the running program: " + error.message() + ".");
  return path.string();
}

}  // namespace corvane
