#ifndef CORVANE_VERSION_VERSION_H_
#define CORVANE_VERSION_VERSION_H_

namespace corvane {

// The program's version, shown by --version and in the start line.
inline constexpr const char* VERSION = "0.3.2";

}  // namespace corvane

#endif  // CORVANE_VERSION_VERSION_H_
