#ifndef CORVANE_LOG_CONSOLE_H_
#define CORVANE_LOG_CONSOLE_H_

#include <array>
#include <cstdio>
#include <string_view>

namespace corvane {

// Makes the console show the log as it is written: UTF-8 text, and colours
// by escape sequences. Windows' console needs telling both; elsewhere there
// is nothing to do.
void prepare_console();

// The stream that the log writes standard error through: on POSIX systems
// a stream of its own (unbuffered, on a copy of the descriptor that is
// closed on exec), so that a write stuck in it holds no lock of `stderr`,
// which the end of the process flushes; standard error itself where that
// cannot be made, and on Windows.
std::FILE* open_log_stream();

// Writes what `target` holds buffered and then the parts in order, with as
// few system calls as the file allows (one, normally), so that another
// writer's output cannot come in between. Like spdlog's sink, gives up
// silently when the file refuses the bytes.
void write_console_parts(std::FILE* target, std::array<std::string_view, 3> parts);

}  // namespace corvane

#endif  // CORVANE_LOG_CONSOLE_H_
