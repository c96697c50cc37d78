#ifndef CORVANE_FILES_REPLACE_FILE_H_
#define CORVANE_FILES_REPLACE_FILE_H_

#include <string>
#include <string_view>

namespace corvane {

// Replaces the file `path` with one that holds `text`, in one step: a reader
// sees the old file or the new one, never a part. The new file is written
// beside it under a name that starts with a dot, so a collector that reads
// "*.prom" files passes it by, and is readable by all. Returns "" on
// success, else why not: "cannot create a file beside it: <reason>",
// "cannot write: <reason>" or "cannot replace it: <reason>"; nothing is
// left behind then.
std::string replace_file(const std::string& path, std::string_view text);

}  // namespace corvane

#endif  // CORVANE_FILES_REPLACE_FILE_H_
