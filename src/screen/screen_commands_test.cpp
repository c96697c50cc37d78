#include "screen/screen_commands.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "testing/emulation.h"
#include "testing/run_loop.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

TEST(ProcessCommandsTest, SaysHowACommandEndedAndEndsOneThatTakesTooLong) {
  testing::TempFolder t;
  const std::string marker = t / "ran";
  struct Case {
    Strings command;
    std::chrono::seconds limit;
    std::string reason;
  };
  const Case cases[] = {
      // Found in PATH; arguments arrive as they are, no shell between.
      {{"sh", "-c", "test \"$1\" = 'a b;c' && touch " + marker, "sh", "a b;c"}, 10s, ""},
      {{"false"}, 10s, "it exited with status 1"},
      {{"/bin/sh", "-c", "exit 3"}, 10s, "it exited with status 3"},
      {{"/bin/sh", "-c", "kill -9 $$"}, 10s, "it was ended by signal 9"},
      {{t / "no-such-program"}, 10s, "it cannot be started: No such file or directory"},
      {{"no-such-program-anywhere"}, 10s, "it cannot be started: No such file or directory"},
      {{"/bin/sleep", "30"}, 1s, "it did not end within 1 seconds, so it was ended"},
  };
  asio::io_context context;
  ProcessCommands commands(context.get_executor(), false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.front());
    // Under qemu-user a start that fails in the exec looks like a program
    // that exited with 127; the other cases hold there too.
    if (testing::under_emulation() && c.reason.starts_with("it cannot be started")) continue;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(testing::run_until_finished(context, commands.run(c.command, c.limit)), c.reason);
    // Generous: a command ended at its limit does not hold the caller.
    EXPECT_LT(std::chrono::steady_clock::now() - started, c.limit + 5s);
  }
  EXPECT_TRUE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace corvane
