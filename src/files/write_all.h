#ifndef CORVANE_FILES_WRITE_ALL_H_
#define CORVANE_FILES_WRITE_ALL_H_

#include <string>
#include <string_view>

namespace corvane {

// The system's handle of an open file: a descriptor, or a Windows HANDLE.
#ifdef _WIN32
using FileHandle = void*;
#else
using FileHandle = int;
#endif

// Writes the whole of `text` to `file`, going on after a short write (and
// after an interrupted one), so that nothing is cut. Returns "" on success,
// else the system's reason ("No space left on device").
std::string write_all(FileHandle file, std::string_view text);

}  // namespace corvane

#endif  // CORVANE_FILES_WRITE_ALL_H_
