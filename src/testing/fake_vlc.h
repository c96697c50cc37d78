#ifndef CORVANE_TESTING_FAKE_VLC_H_
#define CORVANE_TESTING_FAKE_VLC_H_

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace corvane::testing {

// The fake VLC program (tests/helpers/fake_vlc.cpp), built beside the
// program under test.
std::string fake_vlc_program();

// Sets the environment variable `name` to `value` while alive and restores
// its earlier state afterwards. Children started meanwhile inherit it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string _name;
  std::optional<std::string> _old;
};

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

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_FAKE_VLC_H_
