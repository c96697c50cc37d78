#ifndef CORVANE_TESTING_PROCESSES_H_
#define CORVANE_TESTING_PROCESSES_H_

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "loop/asio.h"
#include "testing/environment.h"

namespace corvane::testing {

// The fake VLC program (tests/helpers/fake_vlc.cpp), built beside the
// program under test.
std::string fake_vlc_program();

// The fake's record at `path`, waiting up to `limit` for it to be written;
// no value when it was not.
std::optional<nlohmann::json> read_fake_vlc_record(
    const std::filesystem::path& path,
    std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

// Stops the process `pid` when destroyed unless release() was called:
// SIGTERM, then SIGKILL when it has not ended within two seconds; then
// collects its exit status.
class ProcessStopper {
 public:
  explicit ProcessStopper(int pid = 0) : _pid(pid) {}
  ~ProcessStopper() { stop(); }
  ProcessStopper(const ProcessStopper&) = delete;
  ProcessStopper& operator=(const ProcessStopper&) = delete;

  void set(int pid) { _pid = pid; }
  // Forgets the process, e.g. once something else has collected its exit
  // status (its id may then be reused).
  void release() { _pid = 0; }
  // Stops the process now (does nothing without one or a second time).
  void stop();

 private:
  int _pid;
};

// Whether process `pid` still runs (and is not a zombie).
bool process_running(int pid);

// What became of an exit watch whose child was killed.
struct ExitWatchOutcome {
  bool watching_before_kill = false;  // the watch still waited when the signal went
  bool done = false;                  // the watch has ended
  // The message of its VLCExitError; "" when it ended without failing, and
  // "<other error: ...>" for a failure of another kind.
  std::string message;
};

// Starts `watch` on `context`, sends `signal` to `pid` after `delay`, runs
// the loop until it has no work left, and tells what the watch did.
ExitWatchOutcome kill_while_watching(asio::io_context& context, asio::awaitable<void> watch,
                                     int pid, int signal, std::chrono::milliseconds delay);

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_PROCESSES_H_
