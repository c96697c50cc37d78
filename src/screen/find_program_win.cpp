#include "screen/screen_commands.h"

namespace corvane {

// Windows finds a program by its full path only here: the child process is
// started without a search (see ChildProcess).
std::string find_program(const std::string& name) { return name; }

}  // namespace corvane
