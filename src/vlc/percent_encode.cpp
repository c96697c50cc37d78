/*
 * Builds the encoded text in one pass over the bytes, with no state between them, so text in any
 * encoding, or none, goes through the same way.
 */
#include "vlc/percent_encode.h"

namespace corvane {

namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string percent_encode(std::string_view bytes) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char byte : bytes) {
    // Where char is signed, 0xC3 would be negative and index outside HEX; as unsigned it gives
    // digits 12 and 3, "%C3".
    const auto c = static_cast<unsigned char>(byte);
    if (is_unreserved(c)) {
      out += byte;
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 0x0F];
    }
  }
  return out;
}

}  // namespace corvane
