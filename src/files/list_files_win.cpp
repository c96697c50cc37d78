#include <fmt/format.h>
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "files/device_name.h"
#include "files/file_suffix.h"
#include "files/list_files.h"
#include "files/wide_text.h"
#include "log/escape.h"
#include "log/log.h"
#include "text/text_blocks.h"

namespace corvane {

namespace {

struct FindCloser {
  void operator()(HANDLE search) const { FindClose(search); }
};
using Search = std::unique_ptr<void, FindCloser>;

[[noreturn]] void fail(const char* what, const std::string& path, DWORD error) {
  throw std::filesystem::filesystem_error(
      what, path, std::error_code(static_cast<int>(error), std::system_category()));
}

// The entry's type as the folder reports it. A reparse point may be a
// symbolic link or a junction, to a file or to a folder: only its target
// tells, so it is reported as a link.
std::filesystem::file_type reported_type(const WIN32_FIND_DATAW& entry) {
  using std::filesystem::file_type;
  if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return file_type::symlink;
  if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return file_type::directory;
  return file_type::regular;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Opening a path without FILE_FLAG_OPEN_REPARSE_POINT follows links to
// their target; GetFileAttributesW would describe the link itself.
bool target_is_regular(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  return known && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_regular_file(const WIN32_FIND_DATAW& entry, const std::string& path,
                     std::string_view separator, const std::string& name) {
  return is_listed_file(reported_type(entry), [&] {
    return target_is_regular(wide_path(path + std::string(separator) + name));
  });
}

// Starts the listing at its first entry; none for the root of an empty
// drive, which has no "." and "..". The folder is looked at first so that
// a missing folder and a file fail alike whatever the search would say of
// the pattern inside them.
Search open_search(const std::string& path, WIN32_FIND_DATAW& entry) {
  const std::wstring folder = wide_path(path);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) fail("cannot open folder", path, GetLastError());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) fail("cannot open folder", path, ERROR_DIRECTORY);
  const std::wstring pattern = folder + (folder.ends_with(L'\\') ? L"*" : L"\\*");
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search != INVALID_HANDLE_VALUE) return Search(search);
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND) fail("cannot open folder", path, error);
  return nullptr;
}

}  // namespace

PathList list_files_with_extensions(const std::string& path,
                                    const std::vector<std::string>& extensions) {
  WIN32_FIND_DATAW entry;
  const Search search = open_search(path, entry);
  const std::string_view separator = !path.empty() && is_separator(path.back()) ? "" : "\\";

  auto text = std::make_shared<TextBlocks>();
  PathList list;
  for (bool more = search != nullptr; more; more = FindNextFileW(search.get(), &entry)) {
    const std::string name = utf8_text(entry.cFileName);
    if (name == "." || name == "..") continue;
    if (!has_suffix_lowered(name, extensions)) continue;
    // Opening such a name opens the device: listed, it would be missing
    // at every turn.
    if (const std::string_view device = windows_device_name(name); !device.empty()) {
      general_log().warn(fmt::format(
          "Leaving out {}{}{}: {} is a device name on Windows, not a file.", escape_control(path),
          separator, escape_control(name), escape_control(device)));
      continue;
    }
    if (!is_regular_file(entry, path, separator, name)) continue;
    list.paths.push_back(text->add({path, separator, name}));
  }
  if (const DWORD error = GetLastError(); search != nullptr && error != ERROR_NO_MORE_FILES) {
    fail("cannot read folder", path, error);
  }
  list.text = std::move(text);
  return list;
}

}  // namespace corvane
