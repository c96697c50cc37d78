/*
 * Drives VLCLauncher against a fake VLC program and fake web servers, and checks what it sends,
 * logs, waits for and starts. The fixture supplies the event loop, a capture of the log, a file in
 * which the fake program records how it was started, and delays that note a pause instead of
 * sleeping. Tests that may start a child go through the fixture's launch(), which hands the
 * child's pid to the stopper, since the launcher itself leaves a child running. Tests that loop
 * over cases first clear the shared state they check, so that no case passes on leftovers.
 */
#include "vlc/launcher.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdlib>

#include "errors/error.h"
#include "loop/asio.h"
#include "testing/emulation.h"
#include "testing/error_message.h"
#include "testing/fake_web_server.h"
#include "testing/log_capture.h"
#include "testing/processes.h"
#include "testing/run_loop.h"
#include "testing/temp_folder.h"
#include "vlc/errors.h"

namespace corvane {
namespace {

using std::chrono::milliseconds;
using testing::fake_vlc_program;
using testing::FakeReply;
using testing::FakeWebServer;
using testing::LogRecord;
using testing::RecordedRequest;
using testing::ScopedEnv;

// The launcher must recognise this reply by its body alone, because its probe carries no
// credentials.
const FakeReply VLC_REFUSAL = testing::vlc_refusal();

// A VLC group for `port`; without a `path` key when `path` is no value.
VlcSettings vlc_group(int port, std::optional<std::string> path = testing::fake_vlc_program(),
                      std::vector<std::string> options = {}) {
  // Designated initializers must follow the order in which VlcSettings declares its fields.
  return VlcSettings{.host = "127.0.0.1",
                     .port = std::to_string(port),
                     .password = "pw",
                     .extraintf = "http,luaintf",
                     .options = std::move(options),
                     .path = std::move(path)};
}

LogRecord warning(std::string message) { return {spdlog::level::warn, "", std::move(message)}; }
LogRecord info(std::string message) { return {spdlog::level::info, "", std::move(message)}; }

// The launcher passes the path through escape_control before logging it, so this raw text matches
// only for paths that escaping leaves unchanged.
std::string launch_line(const std::string& path) {
  return "Launching VLC with HTTP server at " + path + ".";
}

// The "3 seconds" is fixed text in the launcher's message and not computed from retry_pause, so it
// stays the same when a test shortens that delay.
std::string retry_line(int port) {
  return "Connection attempt failed because of: no connection could be made (http://127.0.0.1:" +
         std::to_string(port) + "/). Retry in 3 seconds.";
}

class LauncherTest : public ::testing::Test {
 protected:
  // Members are built in the order written here and destroyed in reverse: record_path needs
  // folder, and record_env needs record_path, so these three must keep their order.
  asio::io_context context;
  testing::TempFolder folder;
  std::filesystem::path record_path = folder.path() / "record.json";
  ScopedEnv record_env{"FAKE_VLC_RECORD", record_path.string()};
  testing::LogCapture log;
  testing::ProcessStopper stopper;
  std::vector<milliseconds> pauses;

  // Records each pause instead of sleeping. The pause after the start
  // lasts until the fake program is ready, however long that takes here.
  LaunchDelays recorded_delays() {
    LaunchDelays delays;
    // The callback keeps a pointer to the fixture, so a launcher given these delays must not pause
    // after the fixture is gone.
    delays.pause = [this](milliseconds d) {
      pauses.push_back(d);
      // The start pause is told apart by its length alone: 1000 ms is the default start_pause,
      // 3000 ms the default retry_pause. If the default start_pause changes, this number must
      // follow, or the probes begin before the fake program is ready.
      if (d == milliseconds(1000)) testing::read_fake_vlc_record(record_path);
    };
    return delays;
  }

  // Runs launch() and stops the child it started at the end of the test.
  void launch(VLCLauncher& launcher) {
    // launch() can throw with the child already running, when the four probes after the start all
    // fail. The pid is therefore handed over on both paths, and the exception goes on unchanged
    // for the test to check.
    try {
      testing::run_until_idle(context, launcher.launch());
    } catch (...) {
      if (launcher.process()) stopper.set(launcher.process()->pid());
      throw;
    }
    if (launcher.process()) stopper.set(launcher.process()->pid());
  }
};

TEST(LauncherArgumentsTest, FixedOptionsComeFirstThenOptionsThenDebug) {
  // Twelve entries: the port stands at index 6 and the password at index 8, which the checks by
  // index below rely on.
  const std::vector<std::string> fixed{"/usr/bin/vlc", "--extraintf",      "http,luaintf",
                                       "--http-host",  "127.0.0.1",        "--http-port",
                                       "8080",         "--http-password",  "pw",
                                       "--repeat",     "--image-duration", "-1"};
  auto with = [&](std::vector<std::string> tail) {
    auto all = fixed;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // The option "--x=a b" holds a space and must stay a single argument, as the command line is a
  // list that is never split or quoted.
  const struct {
    const char* name;
    std::vector<std::string> options;
    bool debug;
    std::vector<std::string> expected;
  } cases[] = {
      {"defaults", {}, false, fixed},
      {"options and debug",
       {"-I", "dummy", "--x=a b"},
       true,
       with({"-I", "dummy", "--x=a b", "--log-verbose", "3"})},
      {"debug only", {}, true, with({"--log-verbose", "3"})},
  };
  for (const auto& c : cases) {
    const VLCLauncher launcher(vlc_group(8080, "/usr/bin/vlc", c.options), c.debug);
    EXPECT_EQ(launcher.arguments(), c.expected) << c.name;
  }
  // The port and the password go on the command line as the settings read
  // them (a number of the file made its decimal text).
  VlcSettings group = vlc_group(8080, "/usr/bin/vlc");
  // A round trip through an integer would turn "0090" into "90"; the leading zeros show that the
  // text is passed on untouched.
  group.port = "0090";
  group.password = "1234";
  const auto args = VLCLauncher(group).arguments();
  EXPECT_EQ(args[6], "0090");
  EXPECT_EQ(args[8], "1234");
}

TEST(LauncherFieldsTest, ConstructorStoresWhatItIsGivenAndDoesNothingElse) {
  const VlcSettings group = vlc_group(8080, "/usr/bin/vlc");
  const VLCLauncher plain(group);
  EXPECT_EQ(plain.config(), group);
  EXPECT_FALSE(plain.debug());
  EXPECT_EQ(plain.base_url(), "http://127.0.0.1:8080");
  EXPECT_EQ(plain.process(), nullptr);
  EXPECT_TRUE(VLCLauncher(group, true).debug());
}

TEST_F(LauncherTest, StartsTheProgramAndFindsItAnswering) {
  const struct {
    bool debug;
    std::vector<std::string> options;
    std::vector<std::string> tail;  // after the twelve fixed entries
    std::string streams;
  } cases[] = {
      {false, {}, {}, "null"},
      {true, {"--one", "--two"}, {"--one", "--two", "--log-verbose", "3"}, "console"},
  };
  for (const auto& c : cases) {
    // Without this, the start pause of the second round could read the first round's record and
    // return before the new program is ready.
    std::filesystem::remove(record_path);
    log.clear();
    pauses.clear();
    // Nothing may answer on this port before the start, or launch() would take the answer for an
    // existing VLC and start no child.
    const int port = testing::unused_port();
    VLCLauncher launcher(vlc_group(port, fake_vlc_program(), c.options), c.debug,
                         recorded_delays());
    launch(launcher);

    ASSERT_NE(launcher.process(), nullptr);
    EXPECT_TRUE(testing::process_running(launcher.process()->pid()));
    // The probe before the start has no retries and so fails without a warning, and the first
    // probe after it succeeds. That leaves one log line and one pause, the 1000 ms after the
    // start.
    EXPECT_EQ(log.records(), std::vector<LogRecord>{info(launch_line(fake_vlc_program()))});
    EXPECT_EQ(pauses, std::vector<milliseconds>{milliseconds(1000)});

    const auto record = testing::read_fake_vlc_record(record_path);
    ASSERT_TRUE(record);
    const auto argv = (*record)["argv"].get<std::vector<std::string>>();
    // 12 entries for the first case and 16 for the second. It has to be an ASSERT, because begin()
    // + 12 below needs at least that many.
    ASSERT_EQ(argv.size(), 12 + c.tail.size());
    EXPECT_EQ(argv, launcher.arguments());
    EXPECT_EQ(argv[6], std::to_string(port));
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 12, argv.end()), c.tail);
    // Without debug both streams are discarded. With debug they are inherited, and what they lead
    // to depends on how the tests are run, so the check is only that stdout is not discarded.
    if (c.streams == "null") {
      EXPECT_EQ((*record)["stdout"], "null");
      EXPECT_EQ((*record)["stderr"], "null");
    } else {
      EXPECT_NE((*record)["stdout"], "null");
    }
    stopper.stop();
  }
}

// glibc's allocator keeps VLC's memory flat with this threshold; an
// administrator's own value is left alone.
TEST_F(LauncherTest, VLCIsStartedWithTheMmapThresholdUnlessTheEnvironmentSetsOne) {
  const char* name = "MALLOC_MMAP_THRESHOLD_";
  const char* before = std::getenv(name);
  // Copied into a string because the setenv and unsetenv calls below may invalidate the pointer
  // that getenv returned.
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  const struct {
    std::optional<std::string> ours;
    std::string vlcs;
  } cases[] = {{std::nullopt, "131072"}, {"262144", "262144"}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ours.value_or("unset"));
    std::filesystem::remove(record_path);
    // This must happen before launch(), as the launcher adds its own value only if this process's
    // environment has none when the child is started.
    if (c.ours) {
      ::setenv(name, c.ours->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
    VLCLauncher launcher(vlc_group(testing::unused_port(), fake_vlc_program()), false,
                         recorded_delays());
    launch(launcher);
    const auto record = testing::read_fake_vlc_record(record_path);
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["malloc_mmap_threshold"], c.vlcs);
    stopper.stop();
  }
  if (saved) {
    ::setenv(name, saved->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

TEST_F(LauncherTest, ExistingVLCIsUsedWithOneRequestAndNoChild) {
  FakeWebServer vlc([](const RecordedRequest&) { return VLC_REFUSAL; });
  // No path is given, so arguments() would throw KeyError if it were reached; the launch can only
  // succeed by using the server that answers.
  VLCLauncher launcher(vlc_group(vlc.port(), std::nullopt), false, recorded_delays());
  launch(launcher);

  const auto requests = vlc.requests();
  // The launch probes with check_connection(0), which is one attempt, and returns as soon as that
  // one recognises VLC.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/");
  EXPECT_EQ(requests[0].header("Authorization"), "");
  EXPECT_EQ(log.records(), std::vector<LogRecord>{warning("Found existing VLC instance.")});
  EXPECT_EQ(launcher.process(), nullptr);
  EXPECT_TRUE(pauses.empty());
  // Nothing to watch: the exit watch ends at once.
  testing::run_until_idle(context, launcher.watch_exit());
}

TEST_F(LauncherTest, ProbeRecognisesVLCByItsPageWhateverTheStatus) {
  // The search for "VideoLAN" is case-sensitive and ignores the status: a 500 with the word counts
  // as VLC, a 200 with "videolan" does not.
  const struct {
    FakeReply reply;
    bool recognised;
  } cases[] = {
      {VLC_REFUSAL, true},
      {{200, "<title>VLC media player - Web Interface</title> VideoLAN", "text/html"}, true},
      {{500, "VideoLAN", "text/plain"}, true},
      {{200, "videolan", "text/plain"}, false},
      {{200, "Hello", "text/plain"}, false},
      {{404, "", "text/plain"}, false},
  };
  for (const auto& c : cases) {
    pauses.clear();
    FakeWebServer server([&](const RecordedRequest&) { return c.reply; });
    VLCLauncher launcher(vlc_group(server.port()), false, recorded_delays());
    if (c.recognised) {
      EXPECT_TRUE(testing::run_alone(launcher.check_connection(2))) << c.reply.body;
      EXPECT_EQ(server.requests().size(), 1u) << c.reply.body;
    } else {
      // Every attempt follows the last at once, silently.
      EXPECT_THROW(testing::run_alone(launcher.check_connection(2)), VLCConnectionError)
          << c.reply.body;
      // Two retries make three attempts, as the count excludes the first one. A reply without the
      // word skips both the warning and the pause, which belong to transport failures.
      EXPECT_EQ(server.requests().size(), 3u) << c.reply.body;
    }
    EXPECT_TRUE(pauses.empty());
  }
  EXPECT_TRUE(log.records().empty());
}

TEST_F(LauncherTest, TransportFailuresAreLoggedAndPausedAfterAllButTheLastAttempt) {
  const int port = testing::unused_port();
  VLCLauncher launcher(vlc_group(port), false, recorded_delays());
  try {
    // The attempts run with 3, 2, 1 and 0 retries left. The first three log and pause, the last
    // goes straight to the exception, hence three of each below.
    testing::run_alone(launcher.check_connection(3));
    FAIL() << "no error";
  } catch (const VLCConnectionError& e) {
    EXPECT_STREQ(e.what(), "Failed to connect to the VLC web server.");
  }
  EXPECT_EQ(log.records(), std::vector<LogRecord>(3, warning(retry_line(port))));
  EXPECT_EQ(pauses, std::vector<milliseconds>(3, milliseconds(3000)));

  log.clear();
  pauses.clear();
  // With no retries the only attempt is also the last, so it is silent. launch() depends on this
  // to look for an existing VLC without logging a failure.
  EXPECT_THROW(testing::run_alone(launcher.check_connection(0)), VLCConnectionError);
  EXPECT_TRUE(log.records().empty());
  EXPECT_TRUE(pauses.empty());
}

TEST_F(LauncherTest, NegativeRetriesMakeNoAttempt) {
  // This server would be recognised at the first request, so the exception shows that the loop was
  // not entered at all.
  FakeWebServer vlc([](const RecordedRequest&) { return VLC_REFUSAL; });
  VLCLauncher launcher(vlc_group(vlc.port()), false, recorded_delays());
  try {
    testing::run_alone(launcher.check_connection(-1));
    FAIL() << "no error";
  } catch (const VLCConnectionError& e) {
    EXPECT_STREQ(e.what(), "Failed to connect to the VLC web server.");
  }
  EXPECT_TRUE(vlc.requests().empty());
  EXPECT_TRUE(log.records().empty());
}

TEST_F(LauncherTest, WebServerThatIsNotVLCFailsTheLaunchQuicklyAndSilently) {
  // The fake program must not answer itself here; the port belongs to the other server, whose
  // replies alone decide the outcome.
  ScopedEnv mode("FAKE_VLC_MODE", "silent");
  FakeWebServer other([](const RecordedRequest&) { return FakeReply{200, "Hello"}; });
  VLCLauncher launcher(vlc_group(other.port()), false, recorded_delays());
  try {
    launch(launcher);
    FAIL() << "no error";
  } catch (const VLCConnectionError& e) {
    EXPECT_STREQ(e.what(), "Failed to connect to the VLC web server.");
  }
  EXPECT_EQ(other.requests().size(), 5u);  // one before the start, four after
  // The replies arrive but are not VLC's, so no retry is logged and only the start pause is taken.
  EXPECT_EQ(log.records(), std::vector<LogRecord>{info(launch_line(fake_vlc_program()))});
  EXPECT_EQ(pauses, std::vector<milliseconds>{milliseconds(1000)});
  // The launcher leaves the child running.
  ASSERT_NE(launcher.process(), nullptr);
  EXPECT_TRUE(testing::process_running(launcher.process()->pid()));
}

TEST_F(LauncherTest, ProgramThatCannotBeStartedFailsTheLaunchAtOnce) {
  if (testing::under_emulation()) GTEST_SKIP() << testing::kExecErrorsUnderEmulation;
  // One port serves all cases, since no program gets as far as using it.
  const int port = testing::unused_port();
  // The launch line is logged after arguments() and before the start. A path that cannot be
  // executed therefore leaves that line, while a missing path throws earlier and leaves none.
  const struct {
    std::optional<std::string> path;
    std::string message;
    std::vector<LogRecord> log;
  } cases[] = {
      {"/nonexistent/vlc",
       "Cannot start /nonexistent/vlc: No such file or directory.",
       {info(launch_line("/nonexistent/vlc"))}},
      {folder.path().string(),
       "Cannot start " + folder.path().string() + ": Permission denied.",
       {info(launch_line(folder.path().string()))}},
      {std::nullopt, "The VLC settings (vlc) have no value for 'path'.", {}},
  };
  for (const auto& c : cases) {
    log.clear();
    pauses.clear();
    VLCLauncher launcher(vlc_group(port, c.path), false, recorded_delays());
    EXPECT_EQ(testing::error_message<Error>([&] { launch(launcher); }), c.message);
    // The launcher stores the child only once its construction has succeeded, and the start pause
    // comes after that, so a failed start leaves neither a process nor a pause.
    EXPECT_EQ(launcher.process(), nullptr);
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(log.records(), c.log);
  }
}

TEST_F(LauncherTest, ExitWatchFailsWhenTheChildEnds) {
  // The watch ends with the same message however the child died, whether by a signal it could
  // handle or by SIGKILL.
  for (int signal : {SIGTERM, SIGKILL}) {
    std::filesystem::remove(record_path);
    VLCLauncher launcher(vlc_group(testing::unused_port()), false, recorded_delays());
    launch(launcher);
    ASSERT_NE(launcher.process(), nullptr);
    const int pid = launcher.process()->pid();

    // The kill comes after 200 ms of watching, so that the result can also show that the watch was
    // still waiting while the child lived.
    const auto watch = testing::kill_while_watching(context, launcher.watch_exit(), pid, signal,
                                                    milliseconds(200));
    // The pid is free for the system to reuse once the child has been collected, so the stopper
    // must forget it rather than signal it later.
    stopper.release();  // the watch collected it
    EXPECT_TRUE(watch.watching_before_kill) << "signal " << signal;
    ASSERT_TRUE(watch.done);
    EXPECT_EQ(watch.message, "VLC was closed.") << "signal " << signal;
  }
}

// The one test that takes the launcher's real pauses: 1 second after the
// start and 3 seconds after each of three failed attempts.
TEST_F(LauncherTest, StartedProgramThatNeverAnswersTakesFourAttemptsInRealTime) {
  ScopedEnv mode("FAKE_VLC_MODE", "silent");
  const int port = testing::unused_port();
  // Default delays have no pause callback, so the launcher waits on real timers.
  VLCLauncher launcher(vlc_group(port));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(launch(launcher), VLCConnectionError);
  const auto elapsed = std::chrono::steady_clock::now() - start;

  // 1 + 3 × 3 = 10 seconds of pauses are the lower bound; the upper one leaves 15 seconds for the
  // start and the attempts themselves.
  EXPECT_GE(elapsed, milliseconds(10000));
  EXPECT_LT(elapsed, milliseconds(25000));
  std::vector<LogRecord> expected{info(launch_line(fake_vlc_program()))};
  expected.insert(expected.end(), 3, warning(retry_line(port)));
  EXPECT_EQ(log.records(), expected);
  ASSERT_NE(launcher.process(), nullptr);
  EXPECT_TRUE(testing::process_running(launcher.process()->pid()));
}

}  // namespace
}  // namespace corvane
