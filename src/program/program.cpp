#include "program/program.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock/clock.h"
#include "config/config.h"
#include "errors/error.h"
#include "log/escape.h"
#include "log/log.h"
#include "loop/asio.h"
#include "program/check.h"
#include "program/exit_status.h"
#include "program/preview.h"
#include "program/stop_requests.h"
#include "service/notify.h"
#include "service/run_sinks.h"
#include "station/wiring.h"
#include "version/version.h"

namespace corvane {

namespace {

std::string message_of(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

std::string report_text(std::exception_ptr error, bool debug) {
  return debug ? format_trace(error) : escape_control(message_of(error));
}

// Runs `coro` until it ends or a stop request arrives, and reports a
// failure; returns the exit status of the run: the first of a failure and
// a stop request decides. The loop, and every task still waiting on it, is
// destroyed before this returns.
int run_loop(const MainCoro& coro, bool debug, StopRequests& stops) {
  int status = STOPPED_STATUS;
  std::exception_ptr failure;
  {
    asio::io_context loop;
    const StopRequests::Listening listening = stops.listen(loop, [&](bool interrupt) {
      status = interrupt ? INTERRUPTED_STATUS : STOPPED_STATUS;
      loop.stop();
    });
    // Called inside the spawned coroutine, so that a failure in making the
    // task is reported like a failure of the task.
    auto task = [&]() -> asio::awaitable<void> { co_await coro(); };
    asio::co_spawn(loop, task, [&](std::exception_ptr error) {
      failure = error;
      if (failure) status = RUN_FAILURE_STATUS;
      // Tasks started by the coroutine may still wait; the run is over anyway.
      loop.stop();
    });
    loop.run();
    if (failure) logger().critical(report_text(failure, debug));
  }
  return status;
}

}  // namespace

void report_start_up_failure(std::exception_ptr error, bool debug) {
  const std::string text = report_text(error, debug);
  if (log_is_set_up()) {
    logger().critical(text);
  } else {
    write_unconfigured_fatal(text);
  }
}

std::optional<Config> start_up() {
  // Until the settings are read, a failure is reported with its full trace.
  bool debug = true;
  try {
    const MergedConfig merged = build_config();
    debug = debug_of(merged);
    if (!log_is_set_up()) setup_log(debug);
    return check_config(merged);
  } catch (...) {
    report_start_up_failure(std::current_exception(), debug);
    return std::nullopt;
  }
}

int main(const MainCoro& coro, bool debug, RunEvents& events, StopRequests& stops) {
  logger().info(fmt::format("Corvane v{} started.", VERSION));
  const int status = run_loop(coro, debug, stops);
  events.stopping();
  logger().info("Corvane stopped.");
  return status;
}

namespace {

// The run of the station with its sinks, made once for it.
int run_station(const Config& config, StopRequests& stops) {
  RunSinks sinks(system_clock(), config.metrics_file, ServiceNotifier::from_environment(),
                 config.play_log);
  return main([&] { return main_coro(config, system_clock(), sinks.events()); }, config.debug,
              sinks.events(), stops);
}

}  // namespace

int run(int argc, char** argv) {
  // From the first moment, so that a stop asked for while the settings are
  // read ends a run in order too, as soon as it has started.
  std::optional<StopRequests> stops(std::in_place);
  const std::optional<Config> config = start_up();
  if (!config) return SETTINGS_ERROR_STATUS;
  CLI::App app("Plays the media files of the configured source folders through VLC.", "corvane");
  app.set_version_flag("--version", VERSION);
  bool check = false;
  std::vector<std::string> when;
  bool json = false;
  CLI::Option* check_flag = app.add_flag(
      "--check", check, "Test the settings and every source folder without VLC, and list them");
  // WHEN may come as one argument or as the date and the time apart.
  CLI::Option* preview = app.add_option("--preview", when,
                                        "Show what a rebuild at WHEN (YYYY-MM-DD HH:MM, local "
                                        "time; default now) would play, without VLC")
                             ->expected(0, 2)
                             ->type_name("[WHEN]")
                             ->excludes(check_flag);
  app.add_flag("--json", json, "Print the preview as one JSON document")->needs(preview);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version end the process with 0; every other refusal is
    // a usage error.
    const int status = app.exit(error);
    return status == 0 ? 0 : USAGE_ERROR_STATUS;
  }
  const auto report = [&](std::exception_ptr error) {
    report_start_up_failure(error, config->debug);
  };
  // The commands have no loop to end in order: a stop ends them at once.
  if (check || preview->count() > 0) stops.reset();
  if (check) return check_command(*config, system_clock(), std::cout, report);
  if (preview->count() > 0) {
    // CLI11 gives a bare --preview one empty value.
    std::erase(when, "");
    const std::string text = fmt::format("{}", fmt::join(when, " "));
    return preview_command(when.empty() ? std::nullopt : std::optional<std::string_view>(text),
                           json, *config, system_clock(), std::cout, std::cerr, report);
  }
  return run_station(*config, *stops);
}

}  // namespace corvane
