#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// glibc 2.36's header lacks the C linkage block that its other headers have.
extern "C" {
#include <sys/pidfd.h>
}

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "errors/error.h"
#include "loop/asio.h"
#include "vlc/process_posix.h"

extern char** environ;

namespace corvane {

namespace {

std::string start_failure(const std::string& path, int error) {
  return "Cannot start " + path + ": " + std::strerror(error) + ".";
}

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// This process's environment with the variables of `defaults` that it does
// not set.
std::vector<std::string> environment_with(const ChildProcess::Environment& defaults) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) out.emplace_back(*e);
  for (const auto& [name, value] : defaults) {
    if (std::getenv(name.c_str()) == nullptr) out.push_back(name + "=" + value);
  }
  return out;
}

int open_pidfd(pid_t pid) { return pidfd_open(pid, 0); }

// Waits for the child `pid` to end, through interruptions, and gives its
// wait status.
int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

ChildProcess::Impl::Impl(asio::any_io_executor executor, const std::vector<std::string>& arguments,
                         bool inherit_output, const Environment& defaults,
                         OpenExitWatch open_exit_watch)
    : _descriptor(executor) {
  if (arguments.empty()) throw ValueError("Cannot start a program from an empty argument list.");
  const std::string& path = arguments.front();

  SpawnSetup setup;
  // The event loop may have blocked or caught signals; the child starts
  // with none blocked and every handler at its default.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (!inherit_output) {
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
  }
  // A long-running child keeps whatever it inherits; descriptors that a
  // library opened without close-on-exec (a listening socket, say) must
  // not outlive this process in it.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

  std::vector<char*> argv;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = environment_with(defaults);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int rc =
      posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  if (rc != 0) throw Error(start_failure(path, rc));
  _pid = pid;

  // A pidfd becomes readable when the child ends, which lets the event
  // loop wait for it like for any descriptor.
  const int fd = open_exit_watch(pid);
  if (fd < 0) {
    watch_by_thread(path, errno);
    return;
  }
  _descriptor.assign(fd);
}

void ChildProcess::Impl::watch_by_thread(const std::string& path, int open_error) {
  int ends[2];
  int error = open_error;
  if (pipe2(ends, O_CLOEXEC) == 0) {
    try {
      auto collected = std::make_shared<Collected>();
      std::thread([pid = _pid, write_end = ends[1], collected] {
        // Waits without collecting first: until the lock is taken, the
        // ended child stays a zombie, whose id nobody else can get.
        siginfo_t info;
        while (::waitid(P_PID, pid, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        {
          const std::lock_guard lock(collected->mutex);
          collected->status = reap(pid);
          collected->reaped = true;
        }
        // The read end becomes readable, at its end of file.
        ::close(write_end);
      }).detach();
      _descriptor.assign(ends[0]);
      _by_thread = std::move(collected);
      return;
    } catch (const std::system_error& e) {
      error = e.code().value();
      ::close(ends[0]);
      ::close(ends[1]);
    }
  } else {
    error = errno;
  }
  // Nobody could wait for it: it must not run on unwatched, nor stay behind
  // as a zombie.
  ::kill(_pid, SIGKILL);
  reap(_pid);
  throw Error("Cannot watch " + path + " (process " + std::to_string(_pid) +
              "): " + std::strerror(error) + ".");
}

asio::awaitable<void> ChildProcess::Impl::wait() {
  if (_reaped) co_return;
  co_await _descriptor.async_wait(asio::posix::stream_descriptor::wait_read, asio::use_awaitable);
  if (_by_thread) {
    const std::lock_guard lock(_by_thread->mutex);
    _status = _by_thread->status;
  } else {
    // The child has ended, so this returns at once; it collects the exit
    // status so that no zombie stays behind.
    _status = reap(_pid);
  }
  _reaped = true;
}

std::string ChildProcess::Impl::ended_how() const {
  if (WIFEXITED(_status)) {
    const int code = WEXITSTATUS(_status);
    return code == 0 ? "" : "it exited with status " + std::to_string(code);
  }
  if (WIFSIGNALED(_status)) return "it was ended by signal " + std::to_string(WTERMSIG(_status));
  return "it ended with wait status " + std::to_string(_status);
}

void ChildProcess::Impl::end() {
  if (_reaped) return;
  if (_by_thread) {
    const std::lock_guard lock(_by_thread->mutex);
    if (!_by_thread->reaped) ::kill(_pid, SIGKILL);
    return;
  }
  ::kill(_pid, SIGKILL);
}

ChildProcess::ChildProcess(asio::any_io_executor executor,
                           const std::vector<std::string>& arguments, bool inherit_output,
                           const Environment& defaults)
    : _impl(std::make_unique<Impl>(std::move(executor), arguments, inherit_output, defaults,
                                   open_pidfd)) {}

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

ChildProcess::~ChildProcess() = default;

int ChildProcess::pid() const { return _impl->pid(); }

asio::awaitable<void> ChildProcess::wait() { return _impl->wait(); }

std::string ChildProcess::ended_how() const { return _impl->ended_how(); }

void ChildProcess::end() { _impl->end(); }

}  // namespace corvane
