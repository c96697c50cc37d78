/*
 * Writes the text to a temporary file and renames it over the target; the first step to fail sets
 * `cause`, which skips the rename and has the temporary file removed.
 */
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "files/replace_file.h"
#include "files/write_all.h"

namespace corvane {

std::string replace_file(const std::string& path, std::string_view text) {
  // Beside the target, so the rename stays on one file system.
  const std::filesystem::path target(path);
  std::string temporary =
      (target.parent_path() / fmt::format(".{}.XXXXXX", target.filename().string())).string();
  // mkstemp fills in the X's in place, so "/m/a.prom" gets a neighbour such as
  // "/m/.a.prom.k3Rt9Z", and it creates the file for its owner alone, hence the fchmod.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return fmt::format("cannot create a file beside it: {}", std::strerror(errno));
  ::fchmod(fd, 0644);
  std::string cause;
  if (const std::string failed = write_all(fd, text); !failed.empty()) {
    cause = fmt::format("cannot write: {}", failed);
  }
  if (::close(fd) != 0 && cause.empty()) {
    cause = fmt::format("cannot write: {}", std::strerror(errno));
  }
  if (cause.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) {
    cause = fmt::format("cannot replace it: {}", std::strerror(errno));
  }
  if (!cause.empty()) ::unlink(temporary.c_str());
  return cause;
}

}  // namespace corvane
