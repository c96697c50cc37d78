#include "vlc/windows_command_line.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

namespace {

bool needs_quotes(std::string_view argument) {
  return argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

void append_quoted(std::string& line, std::string_view argument) {
  line += '"';
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them; before a quote
    // (the argument's own, or the closing one) each must be doubled.
    const std::size_t count = c == '"' ? 2 * backslashes + 1 : backslashes;
    line.append(count, '\\');
    line += c;
    backslashes = 0;
  }
  line.append(2 * backslashes, '\\');
  line += '"';
}

}  // namespace

std::string windows_command_line(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    if (needs_quotes(argument)) {
      append_quoted(line, argument);
    } else {
      line += argument;
    }
  }
  return line;
}

}  // namespace corvane
