#ifndef CORVANE_LOG_ESCAPE_H_
#define CORVANE_LOG_ESCAPE_H_

#include <string>
#include <string_view>

namespace corvane {

// `text` with its control characters written out, for text from outside
// (file and folder names, setting values, VLC's replies) that goes into a
// log line: a line feed as "\n", a carriage return as "\r", every other
// C0 character and DEL as "\xNN" (two lower-case hex digits; ESC is
// "\x1b"). Everything else, UTF-8 included, is kept byte for byte, so such
// text can neither start a line of its own nor steer a terminal. Never
// fails.
std::string escape_control(std::string_view text);

// Appends escape_control(text) to `out`.
void append_escaped(std::string& out, std::string_view text);

// `text` for a status line that must be valid UTF-8 (systemd drops a
// STATUS= that is not): control characters written out as escape_control
// does, and so is every byte that is not part of a well-formed UTF-8
// sequence ("\xNN"; a file name in Latin-1 "caf\xe9"). Overlong forms,
// surrogates and code points above U+10FFFF count as not well-formed. Never
// fails.
std::string escape_for_status(std::string_view text);

}  // namespace corvane

#endif  // CORVANE_LOG_ESCAPE_H_
