/*
 * Opens the folder once and takes its attributes and identity from that one handle, which is
 * closed before the probe is filled in.
 */
#include <windows.h>

#include <system_error>

#include "files/wide_text.h"
#include "watchers/folder_probe.h"

namespace corvane {

namespace {

FolderProbe unreadable(DWORD error) {
  FolderProbe probe;
  probe.reason = std::system_category().message(static_cast<int>(error));
  probe.there =
      error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_DIRECTORY;
  return probe;
}

}  // namespace

FolderProbe probe_folder(const std::string& path) {
  // Without FILE_FLAG_OPEN_REPARSE_POINT the open follows links, and
  // FILE_LIST_DIRECTORY asks for the right to list the folder.
  HANDLE folder = CreateFileW(wide_path(path).c_str(), FILE_LIST_DIRECTORY,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return unreadable(GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(folder, &info);
  // Read before CloseHandle, which may overwrite the thread's last error.
  const DWORD error = known ? ERROR_SUCCESS : GetLastError();
  CloseHandle(folder);
  if (!known) return unreadable(error);
  // The open can succeed on a plain file too, so files are turned away here; ERROR_DIRECTORY makes
  // `there` false.
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return unreadable(ERROR_DIRECTORY);
  FolderProbe probe;
  probe.readable = true;
  probe.there = true;
  probe.device = info.dwVolumeSerialNumber;
  // Widened before the shift, as shifting 32 bits by 32 is undefined: high 1 and low 2 give
  // 0x100000002.
  probe.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return probe;
}

}  // namespace corvane
