/*
 * Checks percent_encode against a table of inputs and their exact expected text.
 */
#include "vlc/percent_encode.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(PercentEncodeTest, KeepsOnlyUnreservedCharacters) {
  using namespace std::string_literals;
  // An existing "%20" must become "%2520", since input is never taken as already encoded. The s
  // suffix keeps the bytes after the NUL, which a plain literal would lose.
  const struct {
    std::string bytes;
    std::string encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"C:\\Media\\a=b.mp4", "C%3A%5CMedia%5Ca%3Db.mp4"},
      {"/a b&c#d+e%20f?g;h'i", "%2Fa%20b%26c%23d%2Be%2520f%3Fg%3Bh%27i"},
      {"\xc3\xa9\xe4\xb8\xad", "%C3%A9%E4%B8%AD"},
      {"a\0b\xff\x80\x7f"s, "a%00b%FF%80%7F"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.bytes), c.encoded) << c.bytes;
}

}  // namespace
}  // namespace corvane
