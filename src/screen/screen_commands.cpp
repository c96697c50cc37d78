/*
 * Runs one command under a time limit and turns its outcome into a short reason. run() resolves
 * the program with find_program, starts the child and lets its end race the limit; start_reason
 * trims the text of a failed start.
 */
#include "screen/screen_commands.h"

#include <fmt/format.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <memory>

#include "vlc/process.h"

namespace corvane {

namespace {

using namespace asio::experimental::awaitable_operators;

// The system's reason of a start failure: "Cannot start <path>: <reason>."
// gives "<reason>".
std::string start_reason(const std::string& message, const std::string& path) {
  const std::string prefix = "Cannot start " + path + ": ";
  std::string reason = message.starts_with(prefix) ? message.substr(prefix.size()) : message;
  if (reason.ends_with('.')) reason.pop_back();
  return reason;
}

}  // namespace

asio::awaitable<std::string> ProcessCommands::run(const std::vector<std::string>& command,
                                                  std::chrono::seconds limit) {
  std::vector<std::string> arguments = command;
  // `command` must hold at least the program: front() of an empty vector is undefined.
  arguments.front() = find_program(arguments.front());
  std::unique_ptr<ChildProcess> child;
  try {
    child = std::make_unique<ChildProcess>(_executor, arguments, _show_output);
  } catch (const std::exception& e) {
    co_return "it cannot be started: " + start_reason(e.what(), arguments.front());
  }
  // Index 0 means that the child's end came first, 1 that the limit did; the wait that lost is
  // cancelled.
  const auto first = co_await (child->wait() || _timers.wait(limit));
  if (first.index() == 0) co_return child->ended_how();
  child->end();
  // The race cancelled the first wait, so the child's end is awaited anew before `child` is
  // destroyed.
  co_await child->wait();
  co_return fmt::format("it did not end within {} seconds, so it was ended", limit.count());
}

}  // namespace corvane
