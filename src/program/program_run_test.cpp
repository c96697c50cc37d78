// Runs the built corvane program as a child process with settings files in
// a temporary folder, and checks its exit status and what it writes.

#include "testing/program_run.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/fake_vlc_web.h"
#include "testing/fake_web_server.h"
#include "testing/manager_socket.h"
#include "testing/processes.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

using testing::is_log_line;
using testing::lines_of;
using testing::messages_of;
using testing::Outcome;
using testing::run_corvane;
using testing::TempFolder;

// Fixture for runs of the real program. gtest makes a new one for each test, so each has its own
// temporary folder and its own fake VLC web interface. The settings texts built here point the
// child process at both: the folder supplies sources, and the fake answers on 127.0.0.1.
class ProgramTest : public ::testing::Test {
 protected:
  // Both folders start without media files, so the playlists are logged as empty unless a test
  // writes a file such as main/a.mp4.
  ProgramTest() {
    _t.make_folder("main");
    _t.make_folder("ads");
  }

  // The VLC group of the settings: `path` and the fake web interface.
  std::string vlc_group(const std::string& path) const {
    // The port is known once the fake server is up, so it has to be put into the text here. `path`
    // stands unquoted in a YAML flow mapping: a comma or a closing brace in it would break the
    // document.
    return "vlc: {path: " + path + ", host: 127.0.0.1, port: " + std::to_string(_vlc.port()) +
           ", password: pw}\n";
  }

  // Writes settings with a working source and VLC path, plus `extra`, and
  // returns the file's path.
  std::string settings(const std::string& debug, const std::string& extra = "") {
    // `extra` follows a finished line, so it must be whole top-level settings, such as
    // "metrics_file: x\n". /bin/true satisfies the check of the VLC path, and the fake keeps it
    // from being needed as a player.
    return _t.write("settings.yml", "debug: " + debug + "\nsources:\n  - path: " + (_t / "main") +
                                        "\n" + vlc_group("/bin/true") + extra);
  }
  // Uses the same file name as settings(), so one test has one current settings file; the loops
  // below rewrite it before each child starts.
  std::string write(const std::string& text) { return _t.write("settings.yml", text); }
  // The child's working folder is the temporary folder, which is where relative paths in its
  // settings start from.
  Outcome run(const std::vector<std::string>& args, const std::string& settings_path) {
    return run_corvane(args, settings_path, _t.path().string());
  }

  TempFolder _t;
  // An already running VLC, so that a run starts no VLC of its own.
  testing::FakeVlcWeb _vlc_web;
  // Once set, every request but the probe's gets status 500.
  std::atomic<bool> _vlc_fails{false};
  // Declared after the members its handler reads through `this`: they are constructed before the
  // server and destroyed after it, so a request cannot meet a dead _vlc_web or _vlc_fails.
  testing::FakeWebServer _vlc{[this](const testing::RecordedRequest& r) {
    // The probe of "/" still succeeds, so the run finds an existing VLC and gets as far as its
    // first command before it fails.
    if (_vlc_fails && r.path != "/") return testing::FakeReply{500, "broken"};
    return _vlc_web.answer(r);
  }};
};

TEST_F(ProgramTest, VersionWithValidSettingsPrintsTheVersionAndStartsNothing) {
  // The settings must be valid even here, because run() calls start_up() before it parses the
  // command line. Debug is on to show that standard error stays empty all the same.
  const Outcome o = run({"--version"}, settings("true"));
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "0.3.2\n");
  EXPECT_EQ(o.err, "");
}

TEST_F(ProgramTest, HelpAndUnknownArguments) {
  const Outcome help = run({"--help"}, settings("false"));
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");

  const Outcome unknown = run({"--bogus"}, settings("false"));
  // CLI11 has exit codes of its own for the kinds of parse error; run() replaces each nonzero one
  // with USAGE_ERROR_STATUS.
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("The following argument was not expected: --bogus"), std::string::npos)
      << unknown.err;
  // The refusal comes before main(), which logs the start line.
  EXPECT_EQ(unknown.err.find("started"), std::string::npos) << unknown.err;
}

TEST_F(ProgramTest, AMissingSettingsFileEndsTheStartUpBeforeTheVersionIsShown) {
  const std::string missing = _t / "missing.yaml";
  const Outcome o = run({"--version"}, missing);
  // start_up() fails before the arguments are parsed, so --version is not answered and the status
  // is that of a settings error.
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  const auto lines = lines_of(o.err);
  ASSERT_EQ(lines.size(), 3u) << o.err;
  // The log is not set up yet, hence the CRITICAL:root: form, and start_up() still has its initial
  // debug = true, hence the trace.
  EXPECT_EQ(lines[0], "CRITICAL:root:Traceback (most recent error last):");
  EXPECT_TRUE(lines[1].starts_with("  raised at ")) << lines[1];
  EXPECT_EQ(lines[2], "corvane::FileNotFoundError: Cannot open the configuration file " + missing +
                          ": No such file or directory.");
}

TEST_F(ProgramTest, InvalidYamlIsReportedWithTheReadersErrorAsItsCause) {
  const Outcome o = run({}, write("debug: false\nsources: [1, 2\n"));
  EXPECT_EQ(o.status, 1);
  const auto lines = lines_of(o.err);
  // A lower bound, since the cause adds lines of its own ahead of the final error.
  ASSERT_GE(lines.size(), 3u) << o.err;
  EXPECT_EQ(lines.front(), "CRITICAL:root:Traceback (most recent error last):");
  EXPECT_NE(o.err.find("\nYAML::ParserException: yaml-cpp: error at line 3, column 1: end of "
                       "sequence flow not found\n"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(lines.back(), "corvane::ConfigLoadError: corvane.yaml does not contain valid YAML.");
}

// Both texts are valid YAML, so the reader accepts them and the refusal comes from the program:
// one holds just a comment and thus no value, the other a list.
TEST_F(ProgramTest, ADocumentThatIsNoMappingEndsTheStartUp) {
  const struct {
    const char* text;
    const char* last_line;
  } cases[] = {
      {"# nothing\n",
       "corvane::ValueError: corvane.yaml is empty: it must hold a mapping of settings."},
      {"- a\n- b\n",
       "corvane::ValueError: corvane.yaml must hold a mapping of settings, not: ['a', 'b']."},
  };
  for (const auto& c : cases) {
    const Outcome o = run({}, write(c.text));
    EXPECT_EQ(o.status, 1) << c.text;
    const auto lines = lines_of(o.err);
    ASSERT_FALSE(lines.empty()) << c.text;
    EXPECT_EQ(lines.front(), "CRITICAL:root:Traceback (most recent error last):") << o.err;
    EXPECT_EQ(lines.back(), c.last_line) << o.err;
  }
}

TEST_F(ProgramTest, EachFailedCheckIsOneLineWhenDebugIsOff) {
  const std::string main = _t / "main";
  const std::string missing = _t / "missing";
  // The cases also vary how debug is switched off: false, no, 0 and an empty value all give the
  // one-line form. Two of them fix the order of checks. A source that is missing and also combines
  // special with play_every_minutes is reported as missing; a bad combination in the first source
  // is reported ahead of a missing second source.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"debug: false\nvlc: {path: /bin/true}\n",
       "Please define at least one source in the configuration file."},
      {"debug: no\nsources: []\n", "Please define at least one source in the configuration file."},
      {"debug: 0\nsources:\n  - {path: " + missing + ", special: true, play_every_minutes: 5}\n",
       "The source path is not a directory: " + missing + "."},
      {"debug:\nsources:\n  - {path: " + main + ", special: true, play_every_minutes: 5}\n" +
           "  - {path: " + missing + "}\n",
       "Simultaneous use of <special> and <play_every_minutes> for a single source is currently "
       "not supported."},
      {"debug: false\nsources: [{path: " + main + "}]\nvlc: {path: " + main + "}\n",
       "Invalid path to VLC: " + main + "."},
      {"debug: false\nsources: [{path: " + main + "}]\nvlc: {path: /bin/true}\n" +
           "media_extensions: .mp4\n",
       "The setting media_extensions must be a list of texts, not: '.mp4'."},
  };
  for (const auto& c : cases) {
    // Each text is tried with --version too: the settings are checked before the arguments, so the
    // outcome must be the same.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--version"}}) {
      const Outcome o = run(args, write(c.text));
      EXPECT_EQ(o.status, 1) << c.text;
      EXPECT_EQ(o.out, "") << c.text;
      const auto lines = lines_of(o.err);
      ASSERT_EQ(lines.size(), 1u) << o.err;
      // By the time of these checks the log is set up, so the line has the normal log form and not
      // the CRITICAL:root: one.
      EXPECT_TRUE(is_log_line(lines[0], c.message)) << lines[0];
    }
  }
}

TEST_F(ProgramTest, AFolderNameWithALineBreakIsLoggedAsOneLine) {
  const std::string odd = _t / "odd";
  // After C++ unescaping, the double-quoted YAML text holds \n and \e, which the YAML reader turns
  // into a real line break and an escape character. Written raw, the name would put what looks
  // like a stop line into the log.
  const Outcome o =
      run({}, write("debug: false\nsources:\n  - path: \"" + odd +
                    "\\n[12:00:00] Corvane stopped.\\e[2J\"\n" + "vlc: {path: /bin/true}\n"));
  EXPECT_EQ(o.status, 1);
  const auto lines = lines_of(o.err);
  ASSERT_EQ(lines.size(), 1u) << o.err;
  // report_text() passes the message through escape_control(), so the line break appears as the
  // two characters \n and the escape character as \x1b, all on one line.
  EXPECT_TRUE(is_log_line(lines[0], "The source path is not a directory: " + odd +
                                        "\\n[12:00:00] Corvane stopped.\\x1b[2J."))
      << lines[0];
}

TEST_F(ProgramTest, AFailedCheckIsTheFullTraceWhenDebugIsOn) {
  // The development build has DEBUG set unless the file says otherwise.
  std::vector<std::string> texts = {"debug: true\nsources: []\n"};
  if (!CORVANE_PACKAGED) texts.push_back("sources: []\n");
  for (const std::string& text : texts) {
    const Outcome o = run({}, write(text));
    EXPECT_EQ(o.status, 1);
    const auto lines = lines_of(o.err);
    // One log record spread over three lines: the first carries the log prefix, the other two
    // follow as plain text.
    ASSERT_EQ(lines.size(), 3u) << o.err;
    EXPECT_TRUE(is_log_line(lines[0], "Traceback (most recent error last):")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("  raised at ")) << lines[1];
    // The trace names the source file in which the error was raised; the line number after the
    // colon is left open.
    EXPECT_NE(lines[1].find("config.cpp:"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2],
              "corvane::Error: Please define at least one source in the configuration file.");
  }
}

// Runs until the line `message` appears, then sends `signal`.
Outcome run_until_line(const std::string& settings, const std::string& cwd, int signal,
                       const std::string& message) {
  // The callback may be called again while the line is still in `err`; the flag limits the child
  // to one signal.
  bool sent = false;
  return run_corvane({}, settings, cwd, [&](pid_t pid, const std::string& err) {
    if (sent) return;
    for (const auto& line : lines_of(err)) {
      if (is_log_line(line, message)) {
        kill(pid, signal);
        sent = true;
        return;
      }
    }
  });
}

TEST_F(ProgramTest, ARunEndsOnStopSignalsWithTheStopLineLast) {
  // SIGINT alone has a status of its own, 130, by the shell convention of 128 plus the signal
  // number 2. The last case repeats SIGTERM to show that debug mode does not change the status.
  const struct {
    int signal;
    int status;
    const char* debug;
  } cases[] = {{SIGTERM, 0, "false"}, {SIGINT, 130, "false"},  {SIGHUP, 0, "false"},
               {SIGALRM, 0, "false"}, {SIGVTALRM, 0, "false"}, {SIGTERM, 0, "true"}};
  // A stop asked for at once ends the run wherever the start-up is: what
  // was logged before it is a beginning of these lines, with no fatal line.
  const std::vector<std::string> start_up = {
      "Found existing VLC instance.", "Playlist PRIMARY is empty.", "Playlist SPECIAL is empty.",
      "Playlist ADS is empty.", "Rebuilds will run at: 00:00."};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    SCOPED_TRACE(c.debug);
    // The signal goes out as soon as the start line is seen, while the child carries on, so how
    // much of the start-up gets logged differs from run to run.
    const Outcome o =
        run_until_line(settings(c.debug), _t.path().string(), c.signal, "Corvane v0.3.2 started.");
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, "");
    const auto lines = lines_of(o.err);
    // The start line and the stop line are the least a run writes; there may be nothing between
    // them.
    ASSERT_GE(lines.size(), 2u) << o.err;
    EXPECT_TRUE(is_log_line(lines.front(), "Corvane v0.3.2 started.")) << lines.front();
    EXPECT_TRUE(is_log_line(lines.back(), "Corvane stopped.")) << lines.back();
    std::vector<std::string> between = messages_of(lines);
    // Drops the start and stop lines. With just those two, the range is empty and the comparison
    // below holds trivially.
    between = std::vector<std::string>(between.begin() + 1, between.end() - 1);
    // Debug mode adds the job scheduler's own line, and the folder watch's
    // when it has begun before the stop.
    std::erase(between, "Added job every day at 00:00.");
    std::erase_if(between, [](const std::string& m) { return m.starts_with("Watching "); });
    // Must come before std::equal, which reads as many elements of start_up as `between` has and
    // would run past its end if `between` were longer. Two lines in between, for example, are
    // compared with the first two expected ones.
    ASSERT_LE(between.size(), start_up.size()) << o.err;
    EXPECT_TRUE(std::equal(between.begin(), between.end(), start_up.begin())) << o.err;
  }
}

TEST_F(ProgramTest, ARunEndedByAFailureExitsWithStatusThreeAfterItsFatalLine) {
  // Set before the child starts, so that its first command already gets status 500.
  _vlc_fails = true;
  const Outcome o = run({}, settings("false"));
  EXPECT_EQ(o.status, 3) << o.err;
  const auto lines = lines_of(o.err);
  ASSERT_GE(lines.size(), 3u) << o.err;
  EXPECT_TRUE(is_log_line(lines.front(), "Corvane v0.3.2 started.")) << o.err;
  // The fatal line is the last but one: run_loop() logs it before it returns, and main() adds the
  // stop line after that.
  EXPECT_TRUE(is_log_line(lines[lines.size() - 2],
                          "Request to http://127.0.0.1:" + std::to_string(_vlc.port()) +
                              "/requests/playlist.json?command=pl_empty& failed: the web server "
                              "answered with "
                              "status 500."))
      << o.err;
  EXPECT_TRUE(is_log_line(lines.back(), "Corvane stopped.")) << o.err;
}

TEST_F(ProgramTest, SigusrOneAndTwoAreIgnoredAndSigalrmThenEndsTheRunInOrder) {
  const std::string metrics = _t / "corvane.prom";
  const std::string a = _t.write("main/a.mp4");
  const std::string playing = "Playing " + a + " for 60 seconds.";
  // SIGUSR1 and SIGUSR2 once the first item plays, SIGALRM once both are
  // logged as ignored.
  int step = 0;
  const Outcome o =
      run_corvane({}, settings("true", "metrics_file: " + metrics + "\n"), _t.path().string(),
                  [&](pid_t pid, const std::string& err) {
                    // The whole output so far is searched on each call, and `step` makes sure that
                    // a line which is still there does not trigger the same signals again.
                    const auto messages = messages_of(lines_of(err));
                    const auto has = [&](const std::string& m) {
                      return std::find(messages.begin(), messages.end(), m) != messages.end();
                    };
                    if (step == 0 && has(playing)) {
                      kill(pid, SIGUSR1);
                      kill(pid, SIGUSR2);
                      step = 1;
                    } else if (step == 1 && has("Ignoring SIGUSR1.") && has("Ignoring SIGUSR2.")) {
                      kill(pid, SIGALRM);
                      step = 2;
                    }
                  });
  // Shows that the whole sequence took place; status 0 alone would also fit a run that ended
  // before the signals were sent.
  EXPECT_EQ(step, 2) << o.err;
  EXPECT_EQ(o.status, 0) << o.err;
  const auto lines = lines_of(o.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(is_log_line(lines.back(), "Corvane stopped.")) << o.err;
  const auto messages = messages_of(lines);
  // Each signal was sent once, so each must be logged exactly once.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "Ignoring SIGUSR1."), 1) << o.err;
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "Ignoring SIGUSR2."), 1) << o.err;
  std::ifstream file(metrics);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Read after the process has ended, so this is the final state of the file. The leading line
  // break ties the match to the start of a line.
  EXPECT_NE(text.find("\ncorvane_up 0\n"), std::string::npos) << text;
}

TEST_F(ProgramTest, UnderAServiceManagerTheRunSaysItIsReadyWhatPlaysAndThatItStops) {
  const std::string a = _t.write("main/a.mp4");
  // The socket must exist and the variable must be set before the child starts, because
  // run_station() makes its notifier from the environment.
  testing::ManagerSocket manager(_t / "notify");
  ASSERT_TRUE(manager.bound());
  const testing::ScopedEnv socket("NOTIFY_SOCKET", manager.name());
  const Outcome o = run_until_line(settings("false"), _t.path().string(), SIGTERM,
                                   "Playing " + a + " for 60 seconds.");
  EXPECT_EQ(o.status, 0) << o.err;
  // The entire list is compared, so order counts and an extra message fails the test. The status
  // text has the bare file name, while the log line above has the full path. STOPPING=1 belongs to
  // the stopping() call that main() makes after the loop is gone.
  EXPECT_EQ(manager.received(),
            (std::vector<std::string>{
                "READY=1", "STATUS=Playing a.mp4 (60 s) from PRIMARY; next rebuild 00:00",
                "STOPPING=1"}));
}

TEST_F(ProgramTest, RelativePathsCountFromTheWorkingFolder) {
  // An empty file is enough for the path check; the fake counts as a running VLC, so this one is
  // not started.
  _t.write("tools/vlc", "");
  _t.write("main/a.mp4");
  // The returned absolute path is dropped on purpose: the run below names the file as
  // settings.yml, relative to the working folder.
  write("debug: false\nsources:\n  - path: main\n  - path: ./ads\n" + vlc_group("tools/vlc"));
  const Outcome o =
      run_until_line("settings.yml", _t.path().string(), SIGTERM, "Rebuilds will run at: 00:00.");
  EXPECT_EQ(o.status, 0);
  const auto messages = messages_of(lines_of(o.err));
  // The ads folder counts as a source although it is empty, which gives 2 sources and 1 file. The
  // file is logged with the relative path from the settings.
  const std::vector<std::string> start = {"Corvane v0.3.2 started.",
                                          "Found existing VLC instance.",
                                          "Playlist PRIMARY has been built from 2 source(s) and 1 "
                                          "file(s).",
                                          "\tmain/a.mp4",
                                          "Playlist SPECIAL is empty.",
                                          "Playlist ADS is empty.",
                                          "Rebuilds will run at: 00:00."};
  // Strictly more, because the stop line follows these seven; it also keeps begin() + 7 below
  // within the range.
  ASSERT_GT(messages.size(), start.size()) << o.err;
  EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 7), start) << o.err;
  EXPECT_TRUE(is_log_line(lines_of(o.err).back(), "Corvane stopped.")) << o.err;
}

}  // namespace
}  // namespace corvane
