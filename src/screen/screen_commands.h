#ifndef CORVANE_SCREEN_SCREEN_COMMANDS_H_
#define CORVANE_SCREEN_SCREEN_COMMANDS_H_

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "loop/asio.h"
#include "loop/timers.h"

namespace corvane {

// Runs a command for the screen and waits for its end.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;

  // Runs `command` (the program and its arguments) and completes when it
  // has ended, or when `limit` has passed and it has been ended. Gives ""
  // when it ran and exited with status 0, else why not, such as "it
  // exited with status 1". Never fails.
  virtual asio::awaitable<std::string> run(const std::vector<std::string>& command,
                                           std::chrono::seconds limit) = 0;
};

// Runs commands as child processes (ChildProcess): from an argument list,
// never through a shell; a program named without a folder is looked for in
// the folders of PATH (find_program). Their output is this process's own
// when `show_output` is set, else discarded. The limit is a wait on
// `timers`, which must outlive it. Reasons: "it cannot be started: <the
// system's reason>", "it exited with status N", "it was ended by signal N",
// "it did not end within N seconds, so it was ended".
class ProcessCommands final : public CommandRunner {
 public:
  ProcessCommands(asio::any_io_executor executor, bool show_output,
                  Timers& timers = steady_timers())
      : _executor(std::move(executor)), _show_output(show_output), _timers(timers) {}

  asio::awaitable<std::string> run(const std::vector<std::string>& command,
                                   std::chrono::seconds limit) override;

 private:
  asio::any_io_executor _executor;
  bool _show_output;
  Timers& _timers;
};

// The path of the program `name`: `name` itself when it holds a folder
// separator, else the first executable file of that name in the folders of
// PATH; `name` unchanged when none is found (its start then fails with the
// system's reason). One implementation per platform.
std::string find_program(const std::string& name);

}  // namespace corvane

#endif  // CORVANE_SCREEN_SCREEN_COMMANDS_H_
