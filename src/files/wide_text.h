#ifndef CORVANE_FILES_WIDE_TEXT_H_
#define CORVANE_FILES_WIDE_TEXT_H_

#include <string>
#include <string_view>

namespace corvane {

// Windows' own calls take UTF-16 text; corvane keeps UTF-8. Bytes that are
// not UTF-8 become U+FFFD, and unpaired surrogates the same on the way back.
std::wstring wide_text(std::string_view utf8);
std::string utf8_text(std::wstring_view wide);

// The wide form of the path `utf8` for a Windows file call. An absolute
// path too long for the classic limit of 260 characters gets the "\\?\"
// (or "\\?\UNC\") prefix that lifts it, with its separators made '\'.
std::wstring wide_path(std::string_view utf8);

}  // namespace corvane

#endif  // CORVANE_FILES_WIDE_TEXT_H_
