#include "log/log.h"

#include <spdlog/pattern_formatter.h>

#include <cstdio>
#include <memory>

#include "log/background_sink.h"
#include "log/console.h"
#include "log/console_sink.h"

namespace corvane {

namespace {

bool g_set_up = false;

// Lines end in "\n" on every system: on Windows the C library's text mode
// makes that "\r\n" itself, and spdlog's own "\r\n" there would double the
// "\r".
void use_pattern(spdlog::logger& log, const std::string& pattern) {
  log.set_formatter(
      std::make_unique<spdlog::pattern_formatter>(pattern, spdlog::pattern_time_type::local, "\n"));
}

// Loggers of platform components that must stay quiet unless in debug mode.

std::shared_ptr<spdlog::logger> get_or_make(const std::string& name) {
  if (auto existing = spdlog::get(name)) return existing;
  const auto& general = spdlog::default_logger();
  auto made =
      std::make_shared<spdlog::logger>(name, general->sinks().begin(), general->sinks().end());
  made->set_level(general->level());
  use_pattern(*made, LOG_PATTERN);
  spdlog::register_logger(made);
  return made;
}

}  // namespace

spdlog::logger& logger() { return *get_or_make(LOGGER_NAME); }

spdlog::logger& general_log() { return *spdlog::default_logger(); }

spdlog::logger& component_log(const std::string& name) { return *get_or_make(name); }

void setup_log(bool debug) {
  if (g_set_up) return;
  prepare_console();
  // The loop must never wait for standard error: a journal that stalls or
  // a terminal held by Ctrl+S would hold every task, a stop included.
  auto sink = std::make_shared<BackgroundSink>(
      std::make_shared<ConsoleSink>(open_log_stream(), spdlog::color_mode::automatic));
  const auto level = debug ? spdlog::level::debug : spdlog::level::info;

  auto general = std::make_shared<spdlog::logger>("", sink);
  use_pattern(*general, std::string("%^") + LOG_PATTERN + "%$");
  general->set_level(level);
  general->flush_on(spdlog::level::trace);
  spdlog::set_default_logger(general);

  for (const char* name : {LOGGER_NAME, SCHEDULER_LOG}) {
    spdlog::drop(name);
    auto l = get_or_make(name);
    use_pattern(*l, std::string("%^") + LOG_PATTERN + "%$");
    l->flush_on(spdlog::level::trace);
  }
  if (!debug) spdlog::get(SCHEDULER_LOG)->set_level(spdlog::level::warn);
  g_set_up = true;
}

bool log_is_set_up() { return g_set_up; }

void write_unconfigured_fatal(const std::string& text) {
  std::fputs(("CRITICAL:root:" + text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace corvane
