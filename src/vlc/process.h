#ifndef CORVANE_VLC_PROCESS_H_
#define CORVANE_VLC_PROCESS_H_

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "loop/asio.h"

namespace corvane {

// A child process started from an argument list, and a wait for its end
// through the event loop. One implementation per platform
// (process_posix.cpp, ...). The child is never stopped by this class unless
// end() asks it to, not even when the object goes away.
class ChildProcess {
 public:
  // Variables for the child's environment: name and value.
  using Environment = std::vector<std::pair<std::string, std::string>>;

  // Starts the program `arguments[0]` (a path; no search, no shell) with
  // `arguments` as its argument list and this process's environment and
  // standard input; each variable of `defaults` that this process's
  // environment does not set is added. Its standard output and standard
  // error are this process's own when `inherit_output` is set, else the
  // null device. Throws corvane::Error "Cannot start <path>: <system's
  // reason>." when the program cannot be started, and ValueError for an
  // empty list.
  ChildProcess(asio::any_io_executor executor, const std::vector<std::string>& arguments,
               bool inherit_output, const Environment& defaults = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The child's process id.
  int pid() const;

  // Completes when the child has ended (at once when it already has),
  // without holding the event loop while the child runs. The child's exit
  // status is collected (see ended_how).
  asio::awaitable<void> wait();

  // After wait(): "" when the child exited with status 0, else how it
  // ended: "it exited with status N" or "it was ended by signal N".
  std::string ended_how() const;

  // Ends the child at once (SIGKILL; on Windows, TerminateProcess) unless
  // it has been waited for; wait() then completes.
  void end();

  // The platform's side (process_posix.h, ...).
  class Impl;

 protected:
  // A process that `impl` has started; for tests that start it in a way
  // of their own.
  explicit ChildProcess(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> _impl;
};

}  // namespace corvane

#endif  // CORVANE_VLC_PROCESS_H_
