// Encodes the input as the path of a file given to VLC and checks the
// result: only unreserved characters and %XX escapes with upper-case digits,
// and decoding it gives back the input byte for byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "vlc/percent_encode.h"

namespace {

bool is_unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

int upper_hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower-case digits are not what is sent
}

// Decodes a query value as a web server does; fails the check on anything
// but unreserved characters and complete escapes.
std::string decode(std::string_view encoded) {
  std::string out;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      FUZZ_CHECK(is_unreserved(encoded[i]));
      out += encoded[i];
      continue;
    }
    FUZZ_CHECK(i + 2 < encoded.size());
    const int high = upper_hex_value(encoded[i + 1]);
    const int low = upper_hex_value(encoded[i + 2]);
    FUZZ_CHECK(high >= 0 && low >= 0);
    const char c = static_cast<char>(high * 16 + low);
    // An unreserved character is never escaped.
    FUZZ_CHECK(!is_unreserved(c));
    out += c;
    i += 2;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const std::string encoded = corvane::percent_encode(path);
  FUZZ_CHECK(decode(encoded) == path);
  // Nothing in it can end the value or start another parameter.
  FUZZ_CHECK(encoded.find_first_of("&=#+? /") == std::string::npos);
  return 0;
}
