#ifndef CORVANE_LOG_CONSOLE_SINK_H_
#define CORVANE_LOG_CONSOLE_SINK_H_

#include <spdlog/details/console_globals.h>
#include <spdlog/sinks/ansicolor_sink.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>

namespace corvane {

// The log's console sink: spdlog's colour sink, which writes every line the
// same bytes, except that a long message going to a file or a pipe (no
// colour) is written straight from the caller's text. spdlog's sink first
// formats each line into a fresh buffer, which for the entry naming every
// item of a playlist of 100,000 files means megabytes of newly touched memory
// and copying at every build.
//
// The line format is taken from set_formatter (which the logger's
// set_pattern calls); the sink's own set_pattern, which spdlog declares
// final, must not be used on it. A format whose message flag is padded or
// cut, or that shows the message twice or not at all, is left to spdlog's
// way of writing.
class ConsoleSink final : public spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex> {
 public:
  // Messages of at least this many bytes are written without the copy.
  static constexpr std::size_t LONG_MESSAGE = 16 * 1024;

  // Writes to `target` (standard error for the log), coloured as `mode` says.
  ConsoleSink(FILE* target, spdlog::color_mode mode);

  void log(const spdlog::details::log_msg& msg) override;
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

 private:
  using Base = spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>;
  bool _write_around(const spdlog::details::log_msg& msg);

  FILE* _target;
  std::mutex _mutex;  // for _formatter, and so that lines do not mix
  std::unique_ptr<spdlog::formatter> _formatter;
};

}  // namespace corvane

#endif  // CORVANE_LOG_CONSOLE_SINK_H_
