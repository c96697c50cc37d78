/*
 * Looks at a folder with stat, then opendir; the first step to fail ends the look, and its error
 * becomes the probe's reason.
 */
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <system_error>

#include "watchers/folder_probe.h"

namespace corvane {

namespace {

FolderProbe unreadable(int error) {
  FolderProbe probe;
  probe.reason = std::generic_category().message(error);
  // Only these two errors mean no folder is there; EACCES, for one, leaves `there` true.
  probe.there = error != ENOENT && error != ENOTDIR;
  return probe;
}

}  // namespace

FolderProbe probe_folder(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return unreadable(errno);
  if (!S_ISDIR(info.st_mode)) return unreadable(ENOTDIR);
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return unreadable(errno);
  ::closedir(folder);
  FolderProbe probe;
  probe.readable = true;
  probe.there = true;
  probe.device = info.st_dev;
  probe.inode = info.st_ino;
  return probe;
}

}  // namespace corvane
