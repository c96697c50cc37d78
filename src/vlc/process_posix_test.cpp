#include "vlc/process_posix.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "errors/error.h"
#include "loop/asio.h"
#include "testing/run_loop.h"

namespace corvane {
namespace {

int refuse_exit_watch(pid_t) {
  errno = ENOSYS;
  return -1;
}

// A child whose exit watch cannot be opened, as on a kernel without
// pidfd_open or in a sandbox that forbids it.
class ChildWithoutPidfd : public ChildProcess {
 public:
  ChildWithoutPidfd(asio::io_context& loop, const std::vector<std::string>& arguments)
      : ChildProcess(std::make_unique<ChildProcess::Impl>(loop.get_executor(), arguments, false,
                                                          Environment{}, refuse_exit_watch)) {}
};

// Whether this process has no child left, running or a zombie.
bool no_child_left() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

TEST(ChildProcessPosixTest, WithoutAPidfdAThreadWatchesTheChildAndCollectsIt) {
  asio::io_context loop;
  ChildWithoutPidfd child(loop, {"/bin/sh", "-c", "sleep 0.3"});
  bool ended = false;
  bool ended_early = true;
  auto watch = [&]() -> asio::awaitable<void> {
    co_await child.wait();
    ended = true;
  };
  auto look = [&]() -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(100));
    co_await timer.async_wait(asio::use_awaitable);
    ended_early = ended;
  };
  asio::co_spawn(loop, watch(), asio::detached);
  // Runs until the watch too has nothing left to wait for.
  testing::run_until_idle(loop, look());
  EXPECT_FALSE(ended_early);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(no_child_left());
  // A second wait has nothing left to wait for.
  testing::run_until_idle(loop, child.wait());
}

// With every descriptor of this process in use, starts a child: neither a
// pidfd nor a pipe can be had. Prints the error and returns 0 when no child
// is left.
int start_with_no_descriptor_left() {
  asio::io_context loop;
  // The loop's own descriptors are made with its first descriptor object.
  const asio::posix::stream_descriptor first(loop);
  const rlimit limit{64, 64};
  setrlimit(RLIMIT_NOFILE, &limit);
  std::vector<int> taken;
  for (int fd = ::dup(STDERR_FILENO); fd >= 0; fd = ::dup(STDERR_FILENO)) taken.push_back(fd);
  try {
    ChildProcess child(loop.get_executor(), {"/bin/sleep", "30"}, true);
    std::fprintf(stderr, "started and watched\n");
    return 1;
  } catch (const Error& e) {
    for (int fd : taken) ::close(fd);
    std::fprintf(stderr, "%s\n", e.what());
  }
  return no_child_left() ? 0 : 2;
}

TEST(ChildProcessPosixTest, AChildThatCannotBeWatchedIsEndedAndCollected) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime checks the error object through a pipe of its
  // own, which this test leaves no descriptor for.
  GTEST_SKIP() << "needs descriptors that the sanitizers' checks would take";
#endif
  // In a process of its own, which may use up all its descriptors.
  EXPECT_EXIT(std::exit(start_with_no_descriptor_left()), ::testing::ExitedWithCode(0),
              "^Cannot watch /bin/sleep \\(process [0-9]+\\): Too many open files\\.\n$");
}

}  // namespace
}  // namespace corvane
