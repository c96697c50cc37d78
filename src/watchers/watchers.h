#ifndef CORVANE_WATCHERS_WATCHERS_H_
#define CORVANE_WATCHERS_WATCHERS_H_

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The file filter of the source-folder watches: only media and playlist
// files count as changes.
class CorvaneSourceWatcher {
 public:
  // The accepted name endings: the MEDIA_EXTENSIONS entries followed by the
  // PLAYLIST_EXTENSIONS entries. Set once at start-up, after the settings
  // are loaded and before the first watch begins, and never changed after,
  // since watchers may call the filter on threads of their own. Empty until
  // then, which accepts no file.
  static std::vector<std::string> allowed_extensions;

  // Whether changes to the file named `name` (its last path component)
  // count: its name in lower case (ASCII letters only) ends with one of
  // `allowed_extensions`, compared as written. A name that is all extension
  // (".mp4") counts.
  static bool should_watch_file(std::string_view name);
};

}  // namespace corvane

#endif  // CORVANE_WATCHERS_WATCHERS_H_
