#include "log/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(EscapeControl, WritesControlCharactersOutAndKeepsTheRest) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"/srv/media/clip 1.mp4", "/srv/media/clip 1.mp4"},
      {"a\nb", "a\\nb"},
      {"a\r\nb", "a\\r\\nb"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"tab\there", "tab\\x09here"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      {"caf\xc3\xa9 \xe6\x97\xa5", "caf\xc3\xa9 \xe6\x97\xa5"},  // UTF-8 stays
      {"\xff\x80", "\xff\x80"},                                  // so do other high bytes
      {"back\\slash", "back\\slash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(escape_control(c.text), c.expected);
  }
}

}  // namespace
}  // namespace corvane
