/*
 * Starts real child processes through ChildProcess and checks what reached them and how their end
 * is noticed. The fixture names a record file in the environment; the fake program started by the
 * tests writes there what it received, and the tests compare that with this process's own state.
 * Two tests let the fake exit and read its record afterwards, one expects starting to fail, and
 * the last kills a running child while the event loop waits for it.
 */
#include "vlc/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fstream>

#include "errors/error.h"
#include "loop/asio.h"
#include "testing/emulation.h"
#include "testing/processes.h"
#include "testing/run_loop.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

using testing::fake_vlc_program;
using testing::read_fake_vlc_record;
using testing::ScopedEnv;
using testing::TempFolder;

// Where descriptor `fd` of this process leads, written as the fake writes
// it: "null" for the null device, else "<device>:<inode>".
std::string describe_stream(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  struct stat null {};
  ::stat("/dev/null", &null);
  // Compares the device that the node stands for (st_rdev), not the node's own inode, so another
  // node for the null device also counts as "null".
  if (S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev) return "null";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

class ProcessTest : public ::testing::Test {
 protected:
  asio::io_context context;
  TempFolder folder;
  // Members are initialised in the order they are declared: the path needs the folder, and the
  // variable below needs the path.
  std::filesystem::path record_path = folder.path() / "record.json";
  ScopedEnv record_env{"FAKE_VLC_RECORD", record_path.string()};

  // Starts the fake with `arguments` after its path and waits for its end.
  nlohmann::json run_fake(const std::vector<std::string>& arguments, bool inherit_output) {
    // Must be set before the child is constructed, since the environment is handed over at the
    // start.
    ScopedEnv mode("FAKE_VLC_MODE", "exit");
    std::vector<std::string> argv{fake_vlc_program()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess child(context.get_executor(), argv, inherit_output);
    EXPECT_GT(child.pid(), 0);
    testing::run_until_idle(context, child.wait());
    // The child has already ended, so its record needs no waiting time.
    auto record = read_fake_vlc_record(record_path, std::chrono::milliseconds(0));
    return record ? *record : nlohmann::json();
  }
};

TEST_F(ProcessTest, ArgumentsArriveUnchangedAndOutputGoesWhereAsked) {
  // Each would change if a shell or a careless join touched it: split at the blank, dropped when
  // empty, expanded or unquoted. The escapes are UTF-8 bytes, two for each accented letter.
  const std::vector<std::string> arguments{
      "a b", "", "$HOME", "'\"", "*", ";ls", "--x=1", "\xc3\xa9t\xc3\xa9", "%20"};
  const struct {
    bool inherit_output;
    std::string streams;
  } cases[] = {{false, "null"}, {true, describe_stream(STDOUT_FILENO)}};
  for (const auto& c : cases) {
    const nlohmann::json record = run_fake(arguments, c.inherit_output);
    std::vector<std::string> expected{fake_vlc_program()};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(record["argv"].get<std::vector<std::string>>(), expected);
    EXPECT_EQ(record["stdout"], c.streams) << "inherit " << c.inherit_output;
    if (!c.inherit_output) {
      EXPECT_EQ(record["stderr"], "null");
    } else {
      // Looked up separately, because standard output and standard error may lead to different
      // places.
      EXPECT_EQ(record["stderr"], describe_stream(STDERR_FILENO));
    }
  }
}

TEST_F(ProcessTest, ChildStartsWithCleanSignalsAndNoStrayDescriptors) {
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &old_mask), 0);
  struct sigaction ignore {
  }, old_action{};
  // An ignored signal stays ignored across exec, whereas a caught one returns to its default by
  // itself; only ignoring shows that the start resets it.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGUSR2, &ignore, &old_action);
  const int stray = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC

  const nlohmann::json record = run_fake({}, false);

  ::close(stray);
  ::sigaction(SIGUSR2, &old_action, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

  EXPECT_EQ(record["blocked"], "0000000000000000");
  // Bit n-1 stands for signal n. glibc keeps its two internal real-time
  // signals (32 and 33) as they are; every standard signal is at default.
  const uint64_t ignored = std::stoull(record["ignored"].get<std::string>(), nullptr, 16);
  // The mask keeps bits 0 to 30, signals 1 to 31. Where SIGUSR2 is 12, leaving it ignored would
  // set bit 11, 0x800.
  EXPECT_EQ(ignored & 0x7FFFFFFFu, 0u) << record["ignored"];
  std::vector<int> standard;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) standard.push_back(fd);
  }
  EXPECT_EQ(record["fds"].get<std::vector<int>>(), standard);
}

TEST_F(ProcessTest, ProgramThatCannotStartFailsWithTheSystemsReason) {
  if (testing::under_emulation()) GTEST_SKIP() << testing::kExecErrorsUnderEmulation;
  const auto no_x_bit = folder.path() / "not-executable";
  std::ofstream(no_x_bit) << "#!/bin/sh\n";
  // The temporary stream closes the file at the end of the statement; a file still open for
  // writing could not be executed.
  const auto no_interpreter = folder.path() / "no-interpreter";
  std::ofstream(no_interpreter) << "echo hello\n";
  // Executable but without a "#!" line, so the system refuses the format, and no shell steps in to
  // run it.
  std::filesystem::permissions(no_interpreter, std::filesystem::perms::owner_all);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {"/nonexistent/vlc", "No such file or directory"},
      {folder.path().string(), "Permission denied"},
      {no_x_bit.string(), "Permission denied"},
      {no_interpreter.string(), "Exec format error"},
  };
  for (const auto& c : cases) {
    try {
      ChildProcess child(context.get_executor(), {c.path, "--version"}, false);
      ADD_FAILURE() << "started " << c.path;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), "Cannot start " + c.path + ": " + c.reason + ".");
    }
  }
  EXPECT_THROW(ChildProcess(context.get_executor(), {}, false), ValueError);
}

TEST_F(ProcessTest, WaitLetsTheLoopRunUntilTheChildEnds) {
  ScopedEnv mode("FAKE_VLC_MODE", "silent");
  ChildProcess child(context.get_executor(), {fake_vlc_program()}, false);
  // Destroying a ChildProcess leaves the child running, so a failed ASSERT below would otherwise
  // leave it behind.
  testing::ProcessStopper stopper(child.pid());
  ASSERT_TRUE(read_fake_vlc_record(record_path));

  bool ended = false;
  // Starts as true so that the test fails if the killer never gets to run.
  bool ended_before_kill = true;
  auto watch = [&]() -> asio::awaitable<void> {
    co_await child.wait();
    ended = true;
  };
  auto killer = [&]() -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(200));
    co_await timer.async_wait(asio::use_awaitable);
    // Read before the signal is sent. Had the wait held the loop, this timer could not have fired
    // while the child was running.
    ended_before_kill = ended;
    ::kill(child.pid(), SIGKILL);
  };
  asio::co_spawn(context, watch(), asio::detached);
  testing::run_until_idle(context, killer());
  EXPECT_FALSE(ended_before_kill);
  EXPECT_TRUE(ended);
  stopper.release();  // the wait collected it
  EXPECT_FALSE(testing::process_running(child.pid()));

  // A second wait has nothing left to wait for.
  testing::run_until_idle(context, child.wait());
}

}  // namespace
}  // namespace corvane
