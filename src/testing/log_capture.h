#ifndef CORVANE_TESTING_LOG_CAPTURE_H_
#define CORVANE_TESTING_LOG_CAPTURE_H_

#include <spdlog/common.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::testing {

// One line as a logger received it.
struct LogRecord {
  spdlog::level::level_enum level;
  std::string logger;   // "" for the general log, "corvane" for the program logger
  std::string message;  // the message text alone, without the time
  friend bool operator==(const LogRecord&, const LogRecord&) = default;
};

// While alive, every line of the general log, the program logger and the
// component logs is recorded here instead of being printed. The level of
// all of them is set to `level` (debug by default) and restored after.
class LogCapture {
 public:
  explicit LogCapture(spdlog::level::level_enum level = spdlog::level::debug);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogRecord> records() const;
  // The messages alone, in order.
  std::vector<std::string> messages() const;
  // The messages at the given level, in order.
  std::vector<std::string> messages(spdlog::level::level_enum level) const;
  void clear();

 private:
  class Sink;
  std::shared_ptr<Sink> _sink;
  struct Saved;
  std::vector<Saved> _saved;
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_LOG_CAPTURE_H_
