#ifndef CORVANE_VLC_PERCENT_ENCODE_H_
#define CORVANE_VLC_PERCENT_ENCODE_H_

#include <string>
#include <string_view>

namespace corvane {

// `bytes` as a value of a URL query string: every byte but the unreserved
// characters of RFC 3986 (ASCII letters and digits, "-", ".", "_", "~")
// becomes "%" and two upper-case hexadecimal digits. Any bytes are taken,
// NULs and bytes that are not UTF-8 included; decoding the result gives
// them back unchanged.
std::string percent_encode(std::string_view bytes);

}  // namespace corvane

#endif  // CORVANE_VLC_PERCENT_ENCODE_H_
