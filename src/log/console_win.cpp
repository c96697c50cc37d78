#include <windows.h>

#include "log/console.h"

namespace corvane {

namespace {

void allow_escape_sequences(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    return;  // a file or a pipe: the bytes go as they are
  }
  SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace

void prepare_console() {
  // The log is UTF-8 throughout; the console otherwise reads its bytes in
  // the system's old code page. A redirected log file gets the same bytes.
  SetConsoleOutputCP(CP_UTF8);
  allow_escape_sequences(STD_OUTPUT_HANDLE);
  allow_escape_sequences(STD_ERROR_HANDLE);
}

// The C library's text mode keeps the console's line ends only on stderr.
std::FILE* open_log_stream() { return stderr; }

void write_console_parts(std::FILE* target, std::array<std::string_view, 3> parts) {
  // The C library's stream keeps the console's line ends; the sink's lock
  // keeps other lines of this process out.
  for (std::string_view part : parts) {
    if (std::fwrite(part.data(), 1, part.size(), target) != part.size()) break;
  }
  std::fflush(target);
}

}  // namespace corvane
