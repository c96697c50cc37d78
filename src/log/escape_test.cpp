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

TEST(EscapeForStatus, GivesValidUtf8ByEscapingEveryByteOutsideAWellFormedSequence) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"Playing /srv/a.mp4", "Playing /srv/a.mp4"},
      {"a\nb\x1b[2J", "a\\nb\\x1b[2J"},  // control characters as in the log
      // Well-formed sequences of every length stay, at the edges of the ranges.
      {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xac", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xac"},
      {"\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf",
       "\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf"},
      {"\xe9\xff.mp4", "\\xe9\\xff.mp4"},  // Latin-1 and a byte UTF-8 never uses
      {"caf\xe9", "caf\\xe9"},             // a lead byte at the end
      {"\xe6\x97", "\\xe6\\x97"},          // a sequence cut short
      {"\xe6\x97"
       "a",
       "\\xe6\\x97a"},                               // and followed by ASCII
      {"\x80\xbf", "\\x80\\xbf"},                    // continuation bytes alone
      {"\xc0\xaf\xc1\xbf", "\\xc0\\xaf\\xc1\\xbf"},  // overlong two-byte forms
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},           // overlong three-byte form
      {"\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf"},  // overlong four-byte form
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},  // no such lead byte
      {"\xc3\n", "\\xc3\\n"},                        // a cut sequence before a control character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(escape_control(c.expected));
    EXPECT_EQ(escape_for_status(c.text), c.expected);
  }
}

}  // namespace
}  // namespace corvane
