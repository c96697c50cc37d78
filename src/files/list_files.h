#ifndef CORVANE_FILES_LIST_FILES_H_
#define CORVANE_FILES_LIST_FILES_H_

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The paths of a folder listing. Their characters are kept back to back in
// a few large blocks owned by `text`, each path followed by a NUL, so a
// listing of many files costs little more than its characters, and whoever
// keeps `text` may keep views of it.
struct PathList {
  std::shared_ptr<const void> text;
  std::vector<std::string_view> paths;  // views of characters owned by `text`
};

// The one rule by which the folder listings and the polling folder watch
// tell the files they take from other entries of a folder: a regular file,
// or a symbolic link whose target is one. `reported` is the entry's type as
// the folder reports it (std::filesystem::file_type::unknown when it reports
// none); `target_is_regular` is asked only when that does not settle it (a
// link, or no type reported), and says whether what the entry leads to is a
// regular file; an entry that cannot be examined (a broken link, a target
// behind a folder we may not enter) is not a file we could hand to the
// player, so it must answer false for it.
template <class TargetIsRegular>
bool is_listed_file(std::filesystem::file_type reported, TargetIsRegular&& target_is_regular) {
  using std::filesystem::file_type;
  if (reported == file_type::regular) return true;
  if (reported != file_type::symlink && reported != file_type::unknown) return false;
  return target_is_regular();
}

// Lists the files of the folder `path` whose lower-cased names end with one of
// `extensions`, in the order in which the file system delivers them. One level
// only: sub-folders are not entered.
//
// Names are lower-cased in ASCII only and compared byte for byte with each
// suffix as written: a suffix with capital letters never matches, an empty
// suffix matches every name, no suffix at all matches none. Only entries whose
// name qualifies are then tested by is_listed_file. On Windows a name that
// stands for a device (see windows_device_name) is left out with the warning
// "Leaving out <path>: <device> is a device name on Windows, not a file.".
// Each path is `path` as written, the separator
// "/" unless `path` already ends with one, and the entry's name, bytes unchanged.
//
// Fails with std::filesystem::filesystem_error, naming `path`, when the
// folder is missing, no folder or unreadable.
PathList list_files_with_extensions(const std::string& path,
                                    const std::vector<std::string>& extensions);

}  // namespace corvane

#endif  // CORVANE_FILES_LIST_FILES_H_
