#include <windows.h>

#include <string_view>

#include "files/wide_text.h"
#include "watchers/remote_folder.h"

namespace corvane {

namespace {

// "\\server\share" and its long form "\\?\UNC\server\share"; the prefixes
// "\\?\" and "\\.\" alone lead to local names.
bool is_unc(std::wstring_view path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return true;
  return path.starts_with(L"\\\\") && !path.starts_with(L"\\\\?\\") &&
         !path.starts_with(L"\\\\.\\");
}

// The root of the volume that holds `path`: a drive "X:\", a share, or a
// folder where another volume is mounted. When the path cannot be resolved
// (it is missing), its drive letter still tells.
std::wstring volume_root(const std::wstring& path) {
  wchar_t root[MAX_PATH + 1];
  if (GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1)) return root;
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2) + L"\\";
  return {};
}

}  // namespace

bool is_remote_folder(const std::string& folder) {
  std::wstring path = wide_path(folder);
  // Windows reads '/' as a separator too: "//server/share" is a share.
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  if (is_unc(path)) return true;
  const std::wstring root = volume_root(path);
  return !root.empty() && GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

}  // namespace corvane
