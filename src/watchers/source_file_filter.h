#ifndef CORVANE_WATCHERS_SOURCE_FILE_FILTER_H_
#define CORVANE_WATCHERS_SOURCE_FILE_FILTER_H_

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The file filter of the source-folder watches: only media and playlist
// files count as changes. A value: each watch holds its own copy, so the
// watchers may call it on threads of their own.
class SourceFileFilter {
 public:
  // `allowed_extensions`: the accepted name endings, the media extensions
  // followed by the playlist extensions. Empty accepts no file.
  explicit SourceFileFilter(std::vector<std::string> allowed_extensions)
      : _allowed_extensions(std::move(allowed_extensions)) {}

  // Whether changes to the file named `name` (its last path component)
  // count: its name in lower case (ASCII letters only) ends with one of the
  // allowed extensions, compared as written (see has_suffix_lowered), and
  // it is not a name that is never media (see is_never_media). A name that
  // is all extension (".mp4") counts.
  bool should_watch_file(std::string_view name) const;
  bool operator()(std::string_view name) const { return should_watch_file(name); }

 private:
  std::vector<std::string> _allowed_extensions;
};

}  // namespace corvane

#endif  // CORVANE_WATCHERS_SOURCE_FILE_FILTER_H_
