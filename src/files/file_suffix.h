#ifndef CORVANE_FILES_FILE_SUFFIX_H_
#define CORVANE_FILES_FILE_SUFFIX_H_

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Whether `name`, lower-cased, ends with one of `suffixes` as written. This
// is the one test by which the folder listings, the folder watches and the
// player loop tell media and playlist files by their endings.
//
// Only the ASCII letters of `name` are lower-cased; other bytes are compared
// unchanged. The suffixes are not lower-cased, so one with capital letters
// never matches; an empty suffix matches every name, and no suffix at all
// matches none.
bool has_suffix_lowered(std::string_view name, const std::vector<std::string>& suffixes);

}  // namespace corvane

#endif  // CORVANE_FILES_FILE_SUFFIX_H_
