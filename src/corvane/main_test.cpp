// Runs the built corvane program as a child process with settings files in
// a temporary folder, and checks its exit status and what it writes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/fake_web_server.h"
#include "testing/temp_folder.h"

// POSIX leaves this declaration to the program; run_corvane copies the child's environment from
// it.
extern char** environ;

namespace corvane {
namespace {

using testing::TempFolder;

// A child that could not be started also leaves the status at -1.
struct Outcome {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  std::string out;
  std::string err;
};

// Starts CORVANE_BINARY with `args`, CORVANE_YAML set to `settings`, in the
// folder `cwd`. While it runs, `on_err` sees each new piece of its standard
// error (with all of it so far) and may act on the child's pid. The child is
// killed if it has not ended within a minute.
Outcome run_corvane(const std::vector<std::string>& args, const std::string& settings,
                    const std::string& cwd,
                    std::function<void(pid_t, const std::string&)> on_err = nullptr) {
  int out_pipe[2], err_pipe[2];
  // All four descriptors close when the child executes the program. Only the copies that dup2
  // makes on 1 and 2 stay open there, as dup2 does not carry the close-on-exec flag over.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  // The folder is changed in the child alone; the test process keeps its own.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // An inherited CORVANE_YAML is left out, since with two entries of one name it would be open
    // which one the child reads.
    if (!std::string(*e).starts_with("CORVANE_YAML=")) env.push_back(*e);
  }
  env.push_back("CORVANE_YAML=" + settings);
  // posix_spawn wants null-terminated arrays of char*. The pointers lead into the strings of
  // `env`, so `env` must not change from here on.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The first argument is the program itself, by convention.
  std::vector<std::string> argv_text{CORVANE_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn returns the error number itself, with 0 for success.
  const int spawned =
      posix_spawn(&pid, CORVANE_BINARY, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write ends: a read reports the end of a pipe only when no write
  // end is open, and the loop below would otherwise run into the deadline.
  close(out_pipe[1]);
  close(err_pipe[1]);
  Outcome outcome;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << CORVANE_BINARY;
    close(out_pipe[0]);
    close(err_pipe[0]);
    return outcome;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Index 0 is standard output and index 1 standard error; the loop tells them apart by index.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  // Both pipes are read in turn, so the child cannot block on a full one while the other is being
  // waited for. The loop ends when both have reached their end.
  while (open_fds > 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "corvane did not end; its standard error so far:\n" << outcome.err;
      kill(pid, SIGKILL);
      break;
    }
    // The wait is cut at 100 ms so that the deadline is checked even when the child writes
    // nothing. An interrupted poll is simply tried again.
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a closed pipe may report only POLLHUP, and the
      // read then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        // poll skips entries with a negative descriptor, so a finished pipe keeps its place in the
        // array.
        fds[i].fd = -1;
        --open_fds;
        continue;
      }
      (i == 0 ? outcome.out : outcome.err).append(buffer, static_cast<size_t>(n));
      // A piece may end in the middle of a line, so `on_err` gets the whole text and not just the
      // new part.
      if (i == 1 && on_err) on_err(pid, outcome.err);
    }
  }
  // A pipe is still open here only when the deadline broke the loop.
  for (auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int wait_status = 0;
  // Collects the child so that no zombie stays behind. After SIGKILL, WIFEXITED is false and the
  // status becomes -1.
  waitpid(pid, &wait_status, 0);
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return outcome;
}

// A final newline adds no empty line: "a\nb\n" gives two lines and an empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether `line` is "[HH:MM:SS] " followed by `message`.
bool is_log_line(const std::string& line, const std::string& message) {
  static const std::regex time(R"(\[([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\] )");
  // "[HH:MM:SS] " is 11 characters long. The size is compared first, which keeps both substr calls
  // within the line.
  return line.size() == 11 + message.size() && std::regex_match(line.substr(0, 11), time) &&
         line.substr(11) == message;
}

// VLC's web interface as an already running VLC serves it, so that a run
// finds it and starts no VLC of its own.
testing::FakeReply fake_vlc_reply(const testing::RecordedRequest& r) {
  if (r.path == "/") return {401, "<html><body>Powered by VideoLAN</body></html>", "text/html"};
  if (r.path == "/requests/status.json") return {200, R"({"length": 60})", "application/json"};
  return {200, "<root/>", "text/xml"};
}

// Each test gets a new folder with the empty subfolders main and ads, and its own fake VLC server
// that runs as long as the fixture.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    _t.make_folder("main");
    _t.make_folder("ads");
  }

  // The VLC group of the settings: `path` and the fake web interface.
  std::string vlc_group(const std::string& path) const {
    // The port is asked of the running server, so the settings always point at this test's own
    // one.
    return "vlc: {path: " + path + ", host: 127.0.0.1, port: " + std::to_string(_vlc.port()) +
           ", password: pw}\n";
  }

  // Writes settings with a working source and VLC path, plus `extra`, and
  // returns the file's path.
  std::string settings(const std::string& debug, const std::string& extra = "") {
    // Each call writes settings.yml anew, so a test can go through several settings one after the
    // other. /bin/true serves as an executable that exists.
    return _t.write("settings.yml", "debug: " + debug + "\nsources:\n  - path: " + (_t / "main") +
                                        "\n" + vlc_group("/bin/true") + extra);
  }
  std::string write(const std::string& text) { return _t.write("settings.yml", text); }
  // The child works in the temporary folder, whatever folder the tests were started from.
  Outcome run(const std::vector<std::string>& args, const std::string& settings_path) {
    return run_corvane(args, settings_path, _t.path().string());
  }

  TempFolder _t;
  testing::FakeWebServer _vlc{fake_vlc_reply};
};

TEST_F(ProgramTest, VersionWithValidSettingsPrintsTheVersionAndStartsNothing) {
  const Outcome o = run({"--version"}, settings("true"));
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "0.3.2\n");
  // An empty standard error shows that not even the start line was logged.
  EXPECT_EQ(o.err, "");
}

TEST_F(ProgramTest, HelpAndUnknownArguments) {
  const Outcome help = run({"--help"}, settings("false"));
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");

  const Outcome unknown = run({"--bogus"}, settings("false"));
  // 109 differs from the status 1 that the tests below expect for bad settings.
  EXPECT_EQ(unknown.status, 109);
  EXPECT_NE(unknown.err.find("The following argument was not expected: --bogus"), std::string::npos)
      << unknown.err;
  // The argument must be refused before the run logs its start line.
  EXPECT_EQ(unknown.err.find("started"), std::string::npos) << unknown.err;
}

// --version is given, yet standard output must stay empty: the settings have to load first.
TEST_F(ProgramTest, AMissingSettingsFileEndsTheStartUpBeforeTheVersionIsShown) {
  const std::string missing = _t / "missing.yaml";
  const Outcome o = run({"--version"}, missing);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  const auto lines = lines_of(o.err);
  // The three lines are the heading, the place of the throw and the error. The place is checked by
  // its beginning alone, since it moves with the code.
  ASSERT_EQ(lines.size(), 3u) << o.err;
  EXPECT_EQ(lines[0], "CRITICAL:root:Traceback (most recent error last):");
  EXPECT_TRUE(lines[1].starts_with("  raised at ")) << lines[1];
  EXPECT_EQ(lines[2], "corvane::FileNotFoundError: Cannot open the configuration file " + missing +
                          ": No such file or directory.");
}

TEST_F(ProgramTest, InvalidYamlIsReportedWithTheReadersErrorAsItsCause) {
  const Outcome o = run({}, write("debug: false\nsources: [1, 2\n"));
  EXPECT_EQ(o.status, 1);
  const auto lines = lines_of(o.err);
  // A cause makes the trace longer, so only a minimum is required, and the lines of interest are
  // looked up at the front, in the middle and at the back.
  ASSERT_GE(lines.size(), 3u) << o.err;
  EXPECT_EQ(lines.front(), "CRITICAL:root:Traceback (most recent error last):");
  EXPECT_NE(o.err.find("\nYAML::ParserException: yaml-cpp: error at line 3, column 1: end of "
                       "sequence flow not found\n"),
            std::string::npos)
      << o.err;
  // The message says corvane.yaml although the file here is settings.yml: the name in it is fixed.
  EXPECT_EQ(lines.back(), "corvane::ConfigLoadError: corvane.yaml does not contain valid YAML.");
}

// A file with nothing but a comment counts as empty, while a list is quoted in the message.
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
  // Besides false, the values no, 0 and nothing at all must count as debug off. Two cases hold two
  // faults each and so fix the order of the checks: within one source the missing folder is
  // reported before the forbidden pair of settings, but a first source with that pair is reported
  // before a second one whose folder is missing.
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
    // Each text is run with and without --version, and both must fail alike, so the checks have to
    // come before the version is printed.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--version"}}) {
      const Outcome o = run(args, write(c.text));
      EXPECT_EQ(o.status, 1) << c.text;
      EXPECT_EQ(o.out, "") << c.text;
      const auto lines = lines_of(o.err);
      // This must be an assertion that stops the test, because lines[0] is read next.
      ASSERT_EQ(lines.size(), 1u) << o.err;
      EXPECT_TRUE(is_log_line(lines[0], c.message)) << lines[0];
    }
  }
}

TEST_F(ProgramTest, AFailedCheckIsTheFullTraceWhenDebugIsOn) {
  // The development build has DEBUG set unless the file says otherwise.
  std::vector<std::string> texts = {"debug: true\nsources: []\n"};
  // For a packaged build the text without a debug setting is left out, so this test says nothing
  // about the default there.
  if (!CORVANE_PACKAGED) texts.push_back("sources: []\n");
  for (const std::string& text : texts) {
    const Outcome o = run({}, write(text));
    EXPECT_EQ(o.status, 1);
    const auto lines = lines_of(o.err);
    ASSERT_EQ(lines.size(), 3u) << o.err;
    // Here the heading carries a log time, unlike the "CRITICAL:root:" heading expected when the
    // settings cannot be loaded.
    EXPECT_TRUE(is_log_line(lines[0], "Traceback (most recent error last):")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("  raised at ")) << lines[1];
    EXPECT_NE(lines[1].find("config_check.cpp:"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2],
              "corvane::Error: Please define at least one source in the configuration file.");
  }
}

// Runs until the line `message` appears, then sends `signal`.
Outcome run_until_line(const std::string& settings, const std::string& cwd, int signal,
                       const std::string& message) {
  // The callback gets all of standard error each time, so the line would be found again with every
  // later piece. The flag keeps the signal to a single one.
  bool sent = false;
  return run_corvane({}, settings, cwd, [&](pid_t pid, const std::string& err) {
    if (sent) return;
    for (const auto& line : lines_of(err)) {
      // A line that has arrived only in part does not match, because is_log_line compares the
      // length, and it is found with a later piece.
      if (is_log_line(line, message)) {
        kill(pid, signal);
        sent = true;
        return;
      }
    }
  });
}

// The messages of `lines` without their times.
std::vector<std::string> messages_of(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  // "[12:34:56] Corvane stopped." becomes "Corvane stopped."; a line of 11 characters or fewer is
  // kept whole.
  for (const auto& line : lines) out.push_back(line.size() > 11 ? line.substr(11) : line);
  return out;
}

TEST_F(ProgramTest, ARunEndsOnSigtermAndSigintWithTheStopLineLast) {
  // 130 is 128 plus SIGINT's number 2, the shell's convention for an interrupted program. SIGTERM
  // is expected to end the run with 0.
  const struct {
    int signal;
    int status;
    const char* debug;
  } cases[] = {{SIGTERM, 0, "false"}, {SIGINT, 130, "false"}, {SIGTERM, 0, "true"}};
  // A stop asked for at once still lets the start-up wiring finish first.
  const std::vector<std::string> expected = {"Corvane v0.3.2 started.",
                                             "Found existing VLC instance.",
                                             "Playlist PRIMARY is empty.",
                                             "Playlist SPECIAL is empty.",
                                             "Playlist ADS is empty.",
                                             "Rebuilds will run at: 00:00.",
                                             "Corvane stopped."};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.debug);
    const Outcome o =
        run_until_line(settings(c.debug), _t.path().string(), c.signal, "Corvane v0.3.2 started.");
    EXPECT_EQ(o.status, c.status) << c.signal;
    EXPECT_EQ(o.out, "");
    const auto lines = lines_of(o.err);
    // front() and back() need a line to read, and two ensure that the start and stop lines are
    // separate.
    ASSERT_GE(lines.size(), 2u) << o.err;
    EXPECT_TRUE(is_log_line(lines.front(), "Corvane v0.3.2 started.")) << lines.front();
    EXPECT_TRUE(is_log_line(lines.back(), "Corvane stopped.")) << lines.back();
    // Debug mode adds the job scheduler's own line.
    std::vector<std::string> wanted = expected;
    // `debug` is a char pointer, so one side is made a std::string to compare the text and not the
    // addresses.
    if (c.debug == std::string("true")) {
      // Two places before the end is just ahead of "Rebuilds will run at: 00:00.", as jobs are
      // added before the timetable is logged. A line added to the end of `expected` would shift
      // this place.
      wanted.insert(wanted.end() - 2, "Added job every day at 00:00.");
    }
    EXPECT_EQ(messages_of(lines), wanted) << o.err;
  }
}

// The settings file, both sources and the VLC path are all given as relative paths.
TEST_F(ProgramTest, RelativePathsCountFromTheWorkingFolder) {
  // An empty file is enough here, since the run finds the fake VLC and need not start this one.
  _t.write("tools/vlc", "");
  _t.write("main/a.mp4");
  write("debug: false\nsources:\n  - path: main\n  - path: ./ads\n" + vlc_group("tools/vlc"));
  // The signal waits for the timetable line, so the playlists have been logged by then.
  const Outcome o =
      run_until_line("settings.yml", _t.path().string(), SIGTERM, "Rebuilds will run at: 00:00.");
  EXPECT_EQ(o.status, 0);
  const auto messages = messages_of(lines_of(o.err));
  // The ads folder is empty, hence two sources but one file. The file is listed as main/a.mp4, so
  // its path must stay relative.
  const std::vector<std::string> start = {"Corvane v0.3.2 started.",
                                          "Found existing VLC instance.",
                                          "Playlist PRIMARY has been built from 2 source(s) and 1 "
                                          "file(s).",
                                          "\tmain/a.mp4",
                                          "Playlist SPECIAL is empty.",
                                          "Playlist ADS is empty.",
                                          "Rebuilds will run at: 00:00."};
  // At least the stop line must follow, and lines from the player may come in between, so only the
  // beginning is compared in full.
  ASSERT_GT(messages.size(), start.size()) << o.err;
  // The 7 is the number of entries in `start` and has to change with it.
  EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 7), start) << o.err;
  EXPECT_TRUE(is_log_line(lines_of(o.err).back(), "Corvane stopped.")) << o.err;
}

}  // namespace
}  // namespace corvane
