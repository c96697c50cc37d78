#ifndef CORVANE_PROGRAM_EXIT_STATUS_H_
#define CORVANE_PROGRAM_EXIT_STATUS_H_

namespace corvane {

// Exit status of a run that ended because it was asked to (a stop signal or
// the console closed), and of the commands that found nothing wrong.
inline constexpr int STOPPED_STATUS = 0;

// Exit status of a command line that cannot be used (an unknown option, a
// value of the wrong form), as command-line programs usually report it.
inline constexpr int USAGE_ERROR_STATUS = 2;

// Exit status of settings or source folders that a run could not use.
inline constexpr int SETTINGS_ERROR_STATUS = 1;

// Exit status of a run that ended on a failure (VLC closed, a request that
// failed, a rebuild that failed: any fatal line of a run), so that a service
// manager or a task scheduler sees it failed and starts it again.
inline constexpr int RUN_FAILURE_STATUS = 3;

// Exit status of a run ended by the console interrupt (Ctrl+C, SIGINT), as
// shells report a process ended by it: 128 + 2.
inline constexpr int INTERRUPTED_STATUS = 130;

}  // namespace corvane

#endif  // CORVANE_PROGRAM_EXIT_STATUS_H_
