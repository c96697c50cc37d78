#ifndef CORVANE_FILES_APPEND_FILE_H_
#define CORVANE_FILES_APPEND_FILE_H_

#include <string>
#include <string_view>

namespace corvane {

// Opens the file `path` by name (made when missing, readable by its owner
// and group), appends `text` in one write, or `first_line` and `text` when
// the file is empty, and closes it again: nothing stays open, so the file
// may be moved away between two calls and the next call makes a new one.
// Blocks while the file system does. Returns "" on success, else the
// system's reason ("No such file or directory").
std::string append_to_file(const std::string& path, std::string_view first_line,
                           std::string_view text);

}  // namespace corvane

#endif  // CORVANE_FILES_APPEND_FILE_H_
