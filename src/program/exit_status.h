#ifndef CORVANE_PROGRAM_EXIT_STATUS_H_
#define CORVANE_PROGRAM_EXIT_STATUS_H_

namespace corvane {

// Exit status of a command line that cannot be used (an unknown option, a
// value of the wrong form), as command-line programs usually report it.
inline constexpr int USAGE_ERROR_STATUS = 2;

// Exit status of settings or source folders that a run could not use.
inline constexpr int SETTINGS_ERROR_STATUS = 1;

}  // namespace corvane

#endif  // CORVANE_PROGRAM_EXIT_STATUS_H_
