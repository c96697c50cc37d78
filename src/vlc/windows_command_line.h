#ifndef CORVANE_VLC_WINDOWS_COMMAND_LINE_H_
#define CORVANE_VLC_WINDOWS_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace corvane {

// A Windows program receives one command line, not a list; the C runtime
// (and CommandLineToArgvW) splits it again. This joins `arguments` (UTF-8)
// into the line that those rules split back into exactly `arguments`: each
// argument holding a space, a tab, a line feed, a vertical tab or a double
// quote, and each empty one, is put in double quotes, with the backslashes
// before a quote (and at the end) doubled and the quote itself escaped.
// The first argument, the program's path, is read by a simpler rule (up to
// the closing quote, backslashes as they are); a path holds no quote and
// does not end with a backslash, so both rules read it the same. Never
// fails.
std::string windows_command_line(const std::vector<std::string>& arguments);

}  // namespace corvane

#endif  // CORVANE_VLC_WINDOWS_COMMAND_LINE_H_
