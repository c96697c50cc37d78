/*
 * Compares the line from windows_command_line with the exact text expected for a table of argument
 * lists, from an empty list to shell characters and UTF-8.
 */
#include "vlc/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

TEST(WindowsCommandLineTest, QuotesOnlyWhatTheSplittingRulesWouldChange) {
  // The literals add their own escaping. One backslash before an inner quote becomes 2 * 1 + 1 =
  // 3, and two become 5; two at the end of a quoted argument become 4. Shell characters stay bare,
  // since the splitting rules give them no meaning.
  const struct {
    std::vector<std::string> arguments;
    std::string line;
  } cases[] = {
      {{}, ""},
      {{"vlc.exe"}, "vlc.exe"},
      {{"C:\\Program Files\\VideoLAN\\VLC\\vlc.exe", "-I", "http"},
       "\"C:\\Program Files\\VideoLAN\\VLC\\vlc.exe\" -I http"},
      {{"vlc", ""}, "vlc \"\""},
      {{"vlc", "a b", "a\tb", "a\nb", "a\vb"}, "vlc \"a b\" \"a\tb\" \"a\nb\" \"a\vb\""},
      // Backslashes stay as they are where no quote follows them.
      {{"vlc", "C:\\Media\\", "\\\\server\\share"}, "vlc C:\\Media\\ \\\\server\\share"},
      {{"vlc", "a\"b", "\""}, "vlc \"a\\\"b\" \"\\\"\""},
      {{"vlc", "a\\\"b"}, "vlc \"a\\\\\\\"b\""},
      {{"vlc", "a\\\\\"b"}, "vlc \"a\\\\\\\\\\\"b\""},
      // A quoted argument's trailing backslashes would escape the closing quote.
      {{"vlc", "C:\\My Media\\"}, "vlc \"C:\\My Media\\\\\""},
      {{"vlc", "a b\\\\"}, "vlc \"a b\\\\\\\\\""},
      {{"vlc", "a\\b c"}, "vlc \"a\\b c\""},
      {{"vlc", "$HOME", "*", ";ls", "%PATH%", "^&|<>"}, "vlc $HOME * ;ls %PATH% ^&|<>"},
      {{"vlc", "\xc3\xa9t\xc3\xa9 \xe4\xb8\xad"}, "vlc \"\xc3\xa9t\xc3\xa9 \xe4\xb8\xad\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(windows_command_line(c.arguments), c.line);
  }
}

}  // namespace
}  // namespace corvane
