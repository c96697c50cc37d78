#ifndef CORVANE_WATCHERS_FOLDER_PROBE_H_
#define CORVANE_WATCHERS_FOLDER_PROBE_H_

#include <cstdint>
#include <string>

namespace corvane {

// What a folder's path leads to at one moment.
struct FolderProbe {
  bool readable = false;  // a folder that can be listed
  std::string reason;     // why not, when it is not
  // Which folder it is (symbolic links followed): another folder moved in
  // under the same name, or a link pointed elsewhere, gives other values.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool same_folder(const FolderProbe& other) const {
    return readable && other.readable && device == other.device && inode == other.inode;
  }
};

// Looks at `path`, following symbolic links, and opens the folder to see
// that it can be listed. Cheap: one stat and one open.
FolderProbe probe_folder(const std::string& path);

}  // namespace corvane

#endif  // CORVANE_WATCHERS_FOLDER_PROBE_H_
