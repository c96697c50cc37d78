#ifndef CORVANE_TESTING_PROGRAM_RUN_H_
#define CORVANE_TESTING_PROGRAM_RUN_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace corvane::testing {

// How a run of the program ended.
struct Outcome {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  std::string out;
  std::string err;
};

// Starts the built program (CORVANE_BINARY) with `args`, CORVANE_YAML set
// to `settings` and the rest of this process's environment, in the folder
// `cwd`. While it runs, `on_err` sees each new piece of its standard error
// (with all of it so far) and may act on the child's pid. The child is
// killed if it has not ended within a minute; that fails the test.
Outcome run_corvane(const std::vector<std::string>& args, const std::string& settings,
                    const std::string& cwd,
                    std::function<void(pid_t, const std::string&)> on_err = nullptr);

// The lines of `text`, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// Whether `line` is "[HH:MM:SS] " followed by `message`.
bool is_log_line(const std::string& line, const std::string& message);

// The messages of log lines, without their times.
std::vector<std::string> messages_of(const std::vector<std::string>& lines);

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_PROGRAM_RUN_H_
