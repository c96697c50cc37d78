#ifndef CORVANE_VLC_PROCESS_POSIX_H_
#define CORVANE_VLC_PROCESS_POSIX_H_

#include <sys/types.h>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "loop/asio.h"
#include "vlc/process.h"

namespace corvane {

// ChildProcess on POSIX systems: posix_spawn, and a descriptor that becomes
// readable when the child ends, which the event loop waits on.
class ChildProcess::Impl {
 public:
  // Opens a descriptor that becomes readable once the child `pid` has
  // ended (pidfd_open by default); returns -1 with errno set on failure.
  using OpenExitWatch = int (*)(pid_t pid);

  // Starts the child as ChildProcess's constructor says. When
  // `open_exit_watch` fails (an older kernel, a sandbox that forbids the
  // call, no descriptor left), a thread of its own waits for the child and
  // closes a pipe at its end. When that cannot be set up either, the child
  // is killed and reaped, and this throws corvane::Error "Cannot watch
  // <path> (process <pid>): <system's reason>.".
  Impl(asio::any_io_executor executor, const std::vector<std::string>& arguments,
       bool inherit_output, const Environment& defaults, OpenExitWatch open_exit_watch);

  int pid() const { return _pid; }
  asio::awaitable<void> wait();
  std::string ended_how() const;
  void end();

 private:
  // What a waiting thread and the loop share: the thread collects the exit
  // status under the lock, so that end() never signals a process id that
  // has been collected (and may have been given to another process).
  struct Collected {
    std::mutex mutex;
    bool reaped = false;
    int status = 0;
  };

  void watch_by_thread(const std::string& path, int open_error);

  asio::posix::stream_descriptor _descriptor;
  pid_t _pid = 0;
  // Set when a thread waits for the child (no pidfd).
  std::shared_ptr<Collected> _by_thread;
  int _status = 0;
  bool _reaped = false;
};

}  // namespace corvane

#endif  // CORVANE_VLC_PROCESS_POSIX_H_
