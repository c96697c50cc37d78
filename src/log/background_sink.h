#ifndef CORVANE_LOG_BACKGROUND_SINK_H_
#define CORVANE_LOG_BACKGROUND_SINK_H_

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace corvane {

// A sink that never waits for its output: each line is copied into a
// backlog (or kept there as it is, see log_given) and written through
// `inner` by a thread of its own, so a log that cannot be written (standard
// error into a pipe that nobody reads, a stalled journal, a terminal held
// by Ctrl+S) holds that thread only, never the caller.
//
// The backlog is bounded: a line that comes while it holds `backlog_bytes`
// or more is dropped and counted (a line is always taken into an empty
// backlog, however long). The next line taken after drops is preceded by the
// warning "<N> log line(s) were dropped while the log could not be
// written.", formatted as every other line.
//
// A new format (set_pattern, set_formatter) goes through the backlog, in
// order with the lines, and so never waits either. flush() does not wait (the loggers flush after
// every line); drain() does, for a bounded time. The destructor drains for at most STOP_WAIT and
// then leaves a writer that is stuck in a write to the end of the process.
class BackgroundSink final : public spdlog::sinks::sink {
 public:
  static constexpr std::size_t DEFAULT_BACKLOG = 1024 * 1024;
  static constexpr std::chrono::milliseconds STOP_WAIT{500};

  explicit BackgroundSink(std::shared_ptr<spdlog::sinks::sink> inner,
                          std::size_t backlog_bytes = DEFAULT_BACKLOG);
  ~BackgroundSink() override;
  BackgroundSink(const BackgroundSink&) = delete;
  BackgroundSink& operator=(const BackgroundSink&) = delete;

  void log(const spdlog::details::log_msg& msg) override;
  void flush() override {}
  void set_pattern(const std::string& pattern) override;
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

  // Waits until every line taken so far has been written, for at most
  // `limit`; whether they have.
  bool drain(std::chrono::milliseconds limit);

  // How many lines have been dropped in all.
  std::uint64_t dropped() const;

 private:
  struct State;
  std::shared_ptr<State> _state;  // shared with the writer thread
};

// Logs `text` through `log` at `level` as log.log(level, text) does, and
// gives the text up: a BackgroundSink keeps it as it is for its writer,
// where it copies every other line. For entries as long as a playlist's
// items, whose copy would cost as much memory again while it waits.
void log_given(spdlog::logger& log, spdlog::level::level_enum level, std::string text);

}  // namespace corvane

#endif  // CORVANE_LOG_BACKGROUND_SINK_H_
