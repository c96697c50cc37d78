#ifndef CORVANE_CONFIG_EXECUTABLE_PATH_H_
#define CORVANE_CONFIG_EXECUTABLE_PATH_H_

#include <string>

namespace corvane {

// The absolute path of the running program's executable. Throws
// corvane::Error when the system cannot tell it.
std::string executable_path();

}  // namespace corvane

#endif  // CORVANE_CONFIG_EXECUTABLE_PATH_H_
