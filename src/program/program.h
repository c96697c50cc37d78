#ifndef CORVANE_PROGRAM_PROGRAM_H_
#define CORVANE_PROGRAM_PROGRAM_H_

#include <boost/asio/awaitable.hpp>
#include <exception>
#include <functional>
#include <optional>

#include "config/config.h"
#include "events/run_events.h"
#include "loop/asio.h"
#include "program/stop_requests.h"

namespace corvane {

// The task that a run consists of (main_coro in the program).
using MainCoro = std::function<asio::awaitable<void>()>;

// Writes the fatal line of a failed start-up: through the program logger
// when the log is set up, else as "CRITICAL:root:<text>" on standard error.
// The text is the full trace when `debug` (so also before the settings are
// read), else the error's message.
void report_start_up_failure(std::exception_ptr error, bool debug);

// The configuration start-up: reads the settings (build_config), sets up
// the log when it is not yet, at the level that `debug` asks for, and
// checks them (check_config). Returns the settings record, or nothing
// after reporting a failure with report_start_up_failure.
std::optional<Config> start_up();

// One run: logs "Corvane v<VERSION> started.", runs `coro` on a new event
// loop until it ends, fails, or a request of `stops` arrives (one held
// since its construction included: SIGINT, SIGTERM, SIGHUP, SIGALRM or
// SIGVTALRM; on Windows the console's events), logs a
// failure as one critical line (the full trace when `debug`, else the
// message alone), destroys the loop with whatever still waits on it, and
// reports stopping() to `events`, and logs "Corvane stopped.". Nothing on
// the loop blocks, so a stop request ends the run at once, whatever is
// pending. Returns the exit status (exit_status.h), decided by what came
// first: RUN_FAILURE_STATUS after a failure, INTERRUPTED_STATUS after the
// console interrupt (SIGINT, Ctrl+C), STOPPED_STATUS after any other stop
// request or when `coro` ends.
int main(const MainCoro& coro, bool debug, RunEvents& events, StopRequests& stops);

// The program: holds the stop requests (StopRequests) from its start, so
// that one made during the start-up ends the run in order once it begins
// (with "Corvane stopped." and its status, as at any other time); then
// start_up() (exit status 1 when it fails), then the command
// line (--version prints the version; --help; anything else is refused with
// USAGE_ERROR_STATUS), then --check (check_command), --preview [WHEN]
// [--json] (preview_command), or else main(main_coro, debug) with the run's
// sinks (the metrics file, the service manager) made once for it. Problems
// that the two commands find are reported as start-up failures. The two
// commands have no loop: while they work, a stop request gets the system's
// default handling, which ends the process (on POSIX systems one held
// during the start-up does so as they begin). Returns the exit status.
int run(int argc, char** argv);

}  // namespace corvane

#endif  // CORVANE_PROGRAM_PROGRAM_H_
