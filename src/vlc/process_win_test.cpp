/*
 * Starts a fake VLC program through ChildProcess on Windows and checks its arguments, environment,
 * output, start failures and the wait for its end. The fixture copies the fake into a fresh
 * folder, and run_fake starts that copy and runs the io_context until the child has ended. What
 * the child saw comes back through files: one named by an environment variable, one set as this
 * process's standard output and error. Both settings belong to the whole process, so scoped
 * objects must change them before the child is created and put them back afterwards.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "errors/error.h"
#include "errors/system_error_text.h"
#include "files/native_path.h"
#include "files/wide_text.h"
#include "loop/asio.h"
#include "testing/run_loop.h"
#include "vlc/process.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The fake writes its arguments, its own path first, one per line to the file this variable names.
constexpr char ARGS_VARIABLE[] = "FAKE_VLC_ARGS_FILE";
constexpr char STAY_VARIABLE[] = "FAKE_VLC_STAY_SECONDS";

// Sets (or, without a value, removes) a variable of this process's
// environment while alive, and restores it afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const std::string& name, const std::optional<std::string>& value)
      : _name(wide_text(name)) {
    // Windows limits a variable to 32767 characters, so the buffer has room for the longest one
    // and its terminating null.
    wchar_t old[32768];
    const DWORD length = GetEnvironmentVariableW(_name.c_str(), old, 32768);
    // On success the length leaves out the terminating null. A length of 32768 or more would be
    // the size needed, with no usable text in the buffer.
    if (length > 0 && length < 32768) _old = std::wstring(old, length);
    set(value ? std::optional<std::wstring>(wide_text(*value)) : std::nullopt);
  }
  ~ScopedVariable() { set(_old); }
  // A copy would restore the variable a second time, possibly over a later value.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void set(const std::optional<std::wstring>& value) {
    // A null value removes the variable, whereas an empty string would be a value.
    SetEnvironmentVariableW(_name.c_str(), value ? value->c_str() : nullptr);
  }
  std::wstring _name;
  std::optional<std::wstring> _old;
};

// Points this process's standard output and error at a file while alive,
// as a console or a service manager would hand them over.
class CapturedOutput {
 public:
  explicit CapturedOutput(const fs::path& file) : _file(file) {
    // TRUE makes the handle inheritable; without it a child could not receive the file as its
    // output.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // The sharing flags let text() open the file while this handle is still open for writing.
    // CREATE_ALWAYS empties a file left by an earlier case.
    _handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    _output = GetStdHandle(STD_OUTPUT_HANDLE);
    _error = GetStdHandle(STD_ERROR_HANDLE);
    // Output and error share one handle and so one file position: the error text follows the
    // output instead of overwriting it.
    SetStdHandle(STD_OUTPUT_HANDLE, _handle);
    SetStdHandle(STD_ERROR_HANDLE, _handle);
  }
  ~CapturedOutput() {
    // The old handles go back before the close, so the standard handles never name a closed file.
    SetStdHandle(STD_OUTPUT_HANDLE, _output);
    SetStdHandle(STD_ERROR_HANDLE, _error);
    CloseHandle(_handle);
  }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  // Complete only once the child has ended; this object may still be alive then.
  std::string text() const {
    std::ifstream in(_file, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }

 private:
  fs::path _file;
  HANDLE _handle;
  HANDLE _output;
  HANDLE _error;
};

// The lines of the file at `path`; none when it does not exist.
std::optional<std::vector<std::string>> lines_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  // An empty argument gives an empty line and is kept. The final line feed adds no extra entry.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ProcessWinTest : public ::testing::Test {
 protected:
  ProcessWinTest() {
    // Process ids repeat from run to run under Wine, so the name is only a
    // start; a folder left by an earlier run is not reused.
    const std::string stem = "corvane-test-" + std::to_string(GetCurrentProcessId()) + "-";
    for (int n = 0;; ++n) {
      _folder = fs::temp_directory_path() / (stem + std::to_string(n));
      // False means the folder already exists, so the next number is tried: with 0 and 1 taken,
      // the test gets 2. Other failures throw.
      if (fs::create_directory(_folder)) break;
    }
    // The fake sits in a folder whose name must be quoted and converted.
    const fs::path program_folder = _folder / native_path("VLC \xc3\xa9 \xe4\xb8\xad");
    fs::create_directories(program_folder);
    fs::copy_file(CORVANE_FAKE_VLC_EXE, program_folder / "vlc.exe");
    _program = utf8_path(program_folder / "vlc.exe");
  }
  ~ProcessWinTest() override {
    // A child that has just ended may hold its program file a moment longer.
    std::error_code error;
    for (int attempt = 0; attempt < 50; ++attempt) {
      // The overload with an error code does not throw, which a destructor must not do. After 50
      // attempts, about five seconds, the folder is left behind.
      fs::remove_all(_folder, error);
      if (!error) return;
      Sleep(100);
    }
  }

  fs::path file(const std::string& name) const { return _folder / native_path(name); }

  // Starts the fake with `arguments` after its path and waits for its end.
  void run_fake(const std::vector<std::string>& arguments, bool inherit_output,
                const ChildProcess::Environment& defaults) {
    std::vector<std::string> argv{_program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess child(_context.get_executor(), argv, inherit_output, defaults);
    EXPECT_GT(child.pid(), 0);
    // The child is a local, so its wait must finish before this function returns.
    testing::run_until_idle(_context, child.wait());
  }

  asio::io_context _context;
  fs::path _folder;
  std::string _program;
};

TEST_F(ProcessWinTest, ArgumentsArriveUnchanged) {
  // No argument holds a line feed, because lines_of would split it in two. The folder with a space
  // needs quotes and the one without does not, so their final backslashes take different paths.
  const std::vector<std::string> arguments{"a b",
                                           "",
                                           "\"",
                                           "a\"b",
                                           "a\\\"b",
                                           "C:\\My Media\\",
                                           "C:\\Media\\",
                                           "a\\\\ b\\\\",
                                           "\t",
                                           "$HOME",
                                           "%PATH%",
                                           "^&|<>",
                                           "--x=1",
                                           "*",
                                           "\xc3\xa9t\xc3\xa9",
                                           "\xe4\xb8\xad\xe6\x96\x87 \xc3\xa9"};
  const std::string args_file = utf8_path(file("args \xc3\xa9.txt"));
  // A value already set in this process would win over the default passed below.
  ScopedVariable unset(ARGS_VARIABLE, std::nullopt);

  run_fake(arguments, false, {{ARGS_VARIABLE, args_file}});

  std::vector<std::string> expected{_program};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  // A missing file gives nullopt, which compares unequal and fails the check.
  EXPECT_EQ(lines_of(file("args \xc3\xa9.txt")), expected);
}

TEST_F(ProcessWinTest, DefaultsFillOnlyVariablesThatAreUnset) {
  const std::string ours = utf8_path(file("ours.txt"));
  const std::string fallback = utf8_path(file("default.txt"));
  const struct {
    std::optional<std::string> set;  // this process's value
    std::string default_name;
    std::string written;  // the file the fake wrote
  } cases[] = {
      {std::nullopt, ARGS_VARIABLE, fallback},
      {ours, ARGS_VARIABLE, ours},
      // Windows names one variable whatever the case of its letters.
      {ours, "fake_vlc_args_file", ours},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written + " " + c.default_name);
    ScopedVariable variable(ARGS_VARIABLE, c.set);
    run_fake({"x"}, false, {{c.default_name, fallback}, {"CORVANE_TEST_OTHER", "1"}});
    EXPECT_TRUE(fs::exists(native_path(c.written)));
    // Each remove counts 1 if the file existed, so a sum of 1 proves that just one was written: 2
    // would mean both. It also clears the folder for the next case.
    EXPECT_EQ(fs::remove(file("ours.txt")) + fs::remove(file("default.txt")), 1);
  }
}

TEST_F(ProcessWinTest, OutputGoesToTheNullDeviceUnlessInherited) {
  const struct {
    bool inherit_output;
    std::string text;
  } cases[] = {{false, ""}, {true, "stdout\nstderr\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inherit_output);
    std::string text;
    {
      CapturedOutput output(file("output.txt"));
      run_fake({}, c.inherit_output, {});
      // Read before the block ends, while the object exists; the check runs once the standard
      // handles are restored.
      text = output.text();
    }
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(ProcessWinTest, ProgramThatCannotStartFailsWithTheSystemsReason) {
  const std::string not_a_program = utf8_path(file("not a program.exe"));
  // The temporary stream closes at the end of the statement, so the file is complete and not held
  // open when the start is tried.
  std::ofstream(native_path(not_a_program)) << "echo hello\r\n";
  const struct {
    std::string path;
    DWORD error;
  } cases[] = {
      {utf8_path(file("missing\\vlc.exe")), ERROR_PATH_NOT_FOUND},
      {utf8_path(file("vlc-missing.exe")), ERROR_FILE_NOT_FOUND},
      {not_a_program, ERROR_BAD_EXE_FORMAT},
  };
  for (const auto& c : cases) {
    try {
      // The failure must come from the constructor; no wait is needed to learn of it.
      ChildProcess child(_context.get_executor(), {c.path, "--version"}, false);
      ADD_FAILURE() << "started " << c.path;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), "Cannot start " + c.path + ": " + system_error_text(c.error) + ".");
    }
  }
  EXPECT_THROW(ChildProcess(_context.get_executor(), {}, false), ValueError);
}

TEST_F(ProcessWinTest, WaitLetsTheLoopRunUntilTheChildEnds) {
  // Far longer than the test needs, so the child ends by the kill and not by itself.
  ScopedVariable stay(STAY_VARIABLE, "60");
  ScopedVariable args(ARGS_VARIABLE, std::nullopt);
  ChildProcess child(_context.get_executor(), {_program}, false);
  // An open handle keeps naming this process even after it has ended, when its id could be reused.
  // SYNCHRONIZE is needed for the final state check.
  const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, child.pid());
  ASSERT_NE(process, nullptr) << "no process " << child.pid();

  bool ended = false;
  // Starts as true so that the test fails if the killer never reaches its assignment.
  bool ended_before_kill = true;
  auto watch = [&]() -> asio::awaitable<void> {
    co_await child.wait();
    ended = true;
  };
  auto killer = [&]() -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(500));
    co_await timer.async_wait(asio::use_awaitable);
    // If wait() blocked the loop, the timer could not be handled until the child had ended, and
    // this would read true.
    ended_before_kill = ended;
    TerminateProcess(process, 9);
  };
  asio::co_spawn(_context, watch(), asio::detached);
  // Runs until the context has no work left, so watch() has finished too and its references to
  // these locals stay valid.
  testing::run_until_idle(_context, killer());
  // A timeout of 0 only asks for the state: WAIT_OBJECT_0 means that the process has ended.
  const DWORD state = WaitForSingleObject(process, 0);
  CloseHandle(process);
  EXPECT_FALSE(ended_before_kill);
  EXPECT_TRUE(ended);
  EXPECT_EQ(state, WAIT_OBJECT_0);

  // A second wait has nothing left to wait for.
  testing::run_until_idle(_context, child.wait());
}

}  // namespace
}  // namespace corvane
