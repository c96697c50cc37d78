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

}  // namespace corvane

#endif  // CORVANE_LOG_ESCAPE_H_
