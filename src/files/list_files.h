#ifndef CORVANE_FILES_LIST_FILES_H_
#define CORVANE_FILES_LIST_FILES_H_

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

// Lists the files of the folder `path` whose lower-cased names end with one of
// `extensions`, in the order in which the file system delivers them. One level
// only: sub-folders are not entered.
//
// Names are lower-cased in ASCII only and compared byte for byte with each
// suffix as written: a suffix with capital letters never matches, an empty
// suffix matches every name, no suffix at all matches none. Only entries whose
// name qualifies are then tested: they must be regular files, a symbolic link
// counting as its target (an entry whose target cannot be examined is left
// out). Each path is `path` as written, the separator "/" unless `path`
// already ends with one, and the entry's name, bytes unchanged.
//
// Fails with std::filesystem::filesystem_error, naming `path`, when the
// folder is missing, no folder or unreadable.
PathList list_files_with_extensions(const std::string& path,
                                    const std::vector<std::string>& extensions);

}  // namespace corvane

#endif  // CORVANE_FILES_LIST_FILES_H_
