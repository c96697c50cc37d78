#ifndef CORVANE_LOG_LOG_H_
#define CORVANE_LOG_LOG_H_

#include <spdlog/spdlog.h>

#include <string>

namespace corvane {

// Name of the program logger.
inline constexpr const char* LOGGER_NAME = "corvane";

// Name of the job scheduler's own log (see component_log).
inline constexpr const char* SCHEDULER_LOG = "schedule";

// Line format of every log line: the local time and the message, nothing
// else (no level, no log name).
inline constexpr const char* LOG_PATTERN = "[%H:%M:%S] %v";

// The program logger "corvane". It has no sink of its own: its lines go to
// the general log's sink, so both look alike.
spdlog::logger& logger();

// The process-wide log (spdlog's default logger) that the playlists, the
// launcher and the platform components write to directly.
spdlog::logger& general_log();

// The log of a platform component (for example "schedule" for the job
// scheduler), sharing the general log's sink.
spdlog::logger& component_log(const std::string& name);

// Sets up the log once: one sink on standard error, coloured by level only
// when standard error is a terminal and written by a thread of its own with
// a bounded backlog (see BackgroundSink), so that a log that cannot be
// written never holds the caller; the line format above, and the level
// debug when `debug` is set, else info. The job scheduler's log is held at
// warning unless `debug` is set. Later calls do nothing.
void setup_log(bool debug);

// Whether setup_log has run.
bool log_is_set_up();

// Writes `text` as a fatal line before the log is set up: "CRITICAL:root:"
// followed by the text, on standard error, with no time.
void write_unconfigured_fatal(const std::string& text);

}  // namespace corvane

#endif  // CORVANE_LOG_LOG_H_
