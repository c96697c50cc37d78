/*
 * Tests main() and the start-up functions from inside the test process, without the built program.
 * The main() tests hand it small coroutines that wait, throw or raise a signal, then compare the
 * exit status and the captured log lines, whose order shows when each step of the ending happens.
 * The start-up tests use gtest's EXPECT_EXIT instead, because start_up() reads an environment
 * variable and sets up a log for the whole process. They judge a child by its exit code and its
 * standard error.
 */
#include "program/program.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <csignal>
#include <stdexcept>

#include "config/config.h"
#include "errors/error.h"
#include "log/log.h"
#include "loop/asio.h"
#include "program/exit_status.h"
#include "program/stop_requests.h"
#include "testing/log_capture.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

using spdlog::level::critical;
using spdlog::level::info;
using testing::LogCapture;
using testing::LogRecord;

// Suspends just the calling coroutine, on that coroutine's own executor, so the loop stays free
// for signals and other tasks. If the loop is destroyed first, the wait does not resume.
asio::awaitable<void> pause(std::chrono::milliseconds time) {
  asio::steady_timer timer(co_await asio::this_coro::executor, time);
  co_await timer.async_wait(asio::use_awaitable);
}

// `message` is taken by value, so the coroutine's frame owns it across the wait; a reference to
// the caller's temporary could dangle by the time of the throw.
asio::awaitable<void> fail_with(std::string message) {
  // Makes the failure come out of a resumed coroutine on a running loop, not out of its first
  // step.
  co_await pause(std::chrono::milliseconds(1));
  throw ValueError(message);
}

// Includes the logger's name, so a comparison of records also checks that the line came through
// the program's logger.
LogRecord line(spdlog::level::level_enum level, const std::string& message) {
  return LogRecord{level, LOGGER_NAME, message};
}

// main for a run that nothing watches.
int run_main(const MainCoro& coro, bool debug) {
  NullRunEvents nobody;
  // Made before main() and alive until it returns, as in run(). A new one for each call lets the
  // tests run main() repeatedly in one process.
  StopRequests stops;
  return main(coro, debug, nobody, stops);
}

// Logs "stopping reported" when the run says it stops.
class StoppingLine : public RunEvents {
 public:
  // Goes through the same logger as main()'s own lines, so the captured list shows where in the
  // ending the call falls.
  void stopping() override { logger().info("stopping reported"); }
};

TEST(MainTest, TheRunsSinksHearThatItStopsAfterTheLoopAndBeforeTheLastLine) {
  LogCapture log;
  StoppingLine sink;
  StopRequests stops;
  EXPECT_EQ(main([] { return fail_with("VLC was closed."); }, false, sink, stops),
            3);  // a failure of the run
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"Corvane v0.3.2 started.", "VLC was closed.",
                                                      "stopping reported", "Corvane stopped."}));
}

TEST(MainTest, AFailureIsOneFatalLineWithItsMessage) {
  LogCapture log;
  const int status = run_main([] { return fail_with("VLC was closed."); }, false);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(log.records(), (std::vector<LogRecord>{line(info, "Corvane v0.3.2 started."),
                                                   line(critical, "VLC was closed."),
                                                   line(info, "Corvane stopped.")}));
}

TEST(MainTest, AFailureWithAnEmptyMessageGivesAnEmptyLine) {
  LogCapture log;
  EXPECT_EQ(run_main([] { return fail_with(""); }, false), 3);
  // The failure is recognised by its exception pointer and not by its text, so an empty message
  // still gives a critical line.
  EXPECT_EQ(log.messages(critical), std::vector<std::string>{""});
}

TEST(MainTest, InDebugModeTheFatalLineIsTheFullTrace) {
  LogCapture log;
  EXPECT_EQ(run_main([] { return fail_with("VLC was closed."); }, true), 3);
  const auto fatal = log.messages(critical);
  ASSERT_EQ(fatal.size(), 1u);
  const std::string& trace = fatal[0];
  EXPECT_TRUE(trace.starts_with("Traceback (most recent error last):\n")) << trace;
  // The trace leads to the throw in fail_with() in this source file.
  EXPECT_NE(trace.find("program_test.cpp:"), std::string::npos) << trace;
  EXPECT_TRUE(trace.ends_with("\ncorvane::ValueError: VLC was closed.")) << trace;
  EXPECT_EQ(log.messages(info),
            (std::vector<std::string>{"Corvane v0.3.2 started.", "Corvane stopped."}));
}

TEST(MainTest, FailuresOfAnyKindAreReportedAndEndTheRunWithTheFailureStatus) {
  LogCapture log;
  // An exception from the standard library is reported by its what() text, like the program's own
  // errors.
  EXPECT_EQ(run_main(
                []() -> asio::awaitable<void> {
                  co_await pause(std::chrono::milliseconds(1));
                  throw std::out_of_range("index 7");
                },
                false),
            3);
  // An int is no std::exception, so message_of() falls through to its catch-all and gives "unknown
  // error".
  EXPECT_EQ(run_main(
                []() -> asio::awaitable<void> {
                  co_await pause(std::chrono::milliseconds(1));
                  throw 42;
                },
                false),
            3);
  // A task that cannot even be made.
  EXPECT_EQ(run_main([]() -> asio::awaitable<void> { throw KeyError("no task"); }, false), 3);
  // The third lambda contains no co_await or co_return, so it is an ordinary function that throws
  // when called. run_loop() makes that call inside its spawned coroutine, which is why the error
  // still arrives as a failure of the run.
  EXPECT_EQ(log.messages(critical),
            (std::vector<std::string>{"index 7", "unknown error", "no task"}));
}

// Lives in a task that is still waiting when the run ends; says when the
// loop's closing destroys it.
struct Witness {
  ~Witness() { logger().info("abandoned task destroyed"); }
};

TEST(MainTest, TheLoopIsClosedBeforeTheStopLineAndWaitingTasksAreAbandoned) {
  LogCapture log;
  const int status = run_main(
      []() -> asio::awaitable<void> {
        asio::co_spawn(
            co_await asio::this_coro::executor,
            []() -> asio::awaitable<void> {
              Witness witness;
              // Far longer than the test may take: a run that waited for its tasks would hang
              // here.
              co_await pause(std::chrono::hours(1));
            },
            asio::detached);
        // The short wait in fail_with() gives the spawned task its turn, so a Witness exists by
        // the time the failure stops the loop.
        co_await fail_with("rebuild failed");
      },
      false);
  EXPECT_EQ(status, 3);
  // run_loop() logs the failure while the loop still exists, so that line comes before the
  // destructor's. The loop's destruction then frees the waiting coroutine, and main() writes the
  // stop line last.
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"Corvane v0.3.2 started.", "rebuild failed",
                                      "abandoned task destroyed", "Corvane stopped."}));
}

TEST(MainTest, ARunThatEndsWithoutFailureWritesNoFatalLine) {
  LogCapture log;
  // The coroutine ends with a null exception pointer, so the status stays 0 and nothing critical
  // is logged, even with debug on.
  EXPECT_EQ(run_main([]() -> asio::awaitable<void> { co_return; }, true), 0);
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"Corvane v0.3.2 started.", "Corvane stopped."}));
}

TEST(MainTest, StopSignalsEndTheRunWithoutAFatalLine) {
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGTERM, 0}, {SIGINT, 130}, {SIGHUP, 0}, {SIGALRM, 0}, {SIGVTALRM, 0}};
  for (const auto& c : cases) {
    // A new capture for each case, so that the lines of one run do not add to those of the next.
    LogCapture log;
    // The lambda refers to `c`, which is fine across the waits: both the loop variable and the
    // function object outlive the run.
    const int status = run_main(
        [&]() -> asio::awaitable<void> {
          co_await pause(std::chrono::milliseconds(1));
          // The signal goes to the test process itself. The StopRequests in run_main() takes it;
          // with the default handling it would end the tests.
          std::raise(c.signal);
          co_await pause(std::chrono::hours(1));
        },
        true);
    EXPECT_EQ(status, c.status) << c.signal;
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"Corvane v0.3.2 started.", "Corvane stopped."}))
        << c.signal;
  }
}

TEST(StartUpTest, WithoutTheLogTheFatalLineIsTheUnconfiguredFormWithTheTrace) {
  // Both names are also pasted into the expected pattern, so they hold no characters with a
  // special meaning in a regular expression.
  const std::string a = "/nonexistent/corvane-a";
  const std::string b = "/nonexistent/corvane-b";
  // The search fails before any settings or log exist (the child process
  // forked for the test has neither).
  EXPECT_EXIT(
      {
        try {
          locate_yaml_config({a, b});
        } catch (...) {
          report_start_up_failure(std::current_exception(), true);
        }
        std::exit(log_is_set_up() ? 2 : 0);
      },
      ::testing::ExitedWithCode(0),
      "^CRITICAL:root:Traceback \\(most recent error last\\):\n"
      "  raised at [^\n]*config_file\\.cpp:[0-9]+ in [^\n]*\n"
      "corvane::FileNotFoundError: Cannot find the configuration file corvane\\.yaml in any of "
      "these places: " +
          a + ", " + b + "\\.\n$");
}

TEST(StartUpTest, AfterTheLogIsSetUpTheMessageAloneUnlessInDebugMode) {
  testing::TempFolder t;
  // The same error in both forms. The patterns are anchored at both ends, so additional output on
  // standard error fails the case.
  const struct {
    const char* debug;
    const char* expected;
  } cases[] = {
      {"false",
       "^\\[[0-9]{2}:[0-9]{2}:[0-9]{2}\\] Please define at least one source in the "
       "configuration file\\.\n$"},
      {"true",
       "^\\[[0-9]{2}:[0-9]{2}:[0-9]{2}\\] Traceback \\(most recent error last\\):\n"
       "  raised at [^\n]*\n"
       "corvane::Error: Please define at least one source in the configuration file\\.\n$"},
  };
  for (const auto& c : cases) {
    // Holds nothing but the debug setting: the log can be set up from it, and the check then fails
    // for want of a source.
    const std::string settings =
        t.write(std::string(c.debug) + ".yaml", std::string("debug: ") + c.debug + "\n");
    // The environment variable and the log are set in the child alone, so the second case starts
    // without a log again. The child exits with 0 when start_up() returns nothing, and with 2 if
    // it accepts the settings.
    EXPECT_EXIT(
        {
          setenv(CONFIG_ENV_VAR, settings.c_str(), 1);
          std::exit(start_up() ? 2 : 0);
        },
        ::testing::ExitedWithCode(0), c.expected)
        << c.debug;
  }
}

TEST(StartUpTest, ASecondStartUpReadsTheSettingsAgainButSetsUpNoSecondLog) {
  testing::TempFolder t;
  t.make_folder("main");
  const std::string rest = "sources: [{path: " + (t / "main") + "}]\nvlc: {path: /bin/true}\n";
  // The two files differ in debug and in the image duration, 1 against 2, so each returned record
  // shows which file it was read from.
  const std::string first = t.write("first.yaml", "debug: false\nimage_play_duration: 1\n" + rest);
  // This file turns debug on, yet the log keeps the level of the first start-up, so the debug line
  // stays hidden. A second sink would show as a repeated "once".
  const std::string second = t.write("second.yaml", "debug: true\nimage_play_duration: 2\n" + rest);
  // The child process forked for the test has no log yet.
  EXPECT_EXIT(
      {
        setenv(CONFIG_ENV_VAR, first.c_str(), 1);
        const std::optional<Config> one = start_up();
        const size_t sinks = general_log().sinks().size();
        setenv(CONFIG_ENV_VAR, second.c_str(), 1);
        const std::optional<Config> two = start_up();
        logger().info("once");
        logger().debug("not shown");
        const bool same = one && two && general_log().sinks().size() == sinks && sinks == 1 &&
                          logger().sinks().size() == 1 && !one->debug && two->debug &&
                          one->image_play_duration.count() == 1 &&
                          two->image_play_duration.count() == 2;
        std::exit(same ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "^\\[[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\] once\n$");
}

}  // namespace
}  // namespace corvane
