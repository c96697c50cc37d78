#ifndef CORVANE_STATION_WIRING_H_
#define CORVANE_STATION_WIRING_H_

#include "clock/clock.h"
#include "config/config.h"
#include "events/run_events.h"
#include "loop/asio.h"

namespace corvane {

// Puts the running system together from the settings and runs it: brings
// VLC up, makes the station (see Station), sets up the daily rebuilds, runs
// the first rebuild, and then runs the exit watch, the job pump, the
// duties of `events`, the rebuilds, the player loop and one folder watch per source until
// the first of them fails. It never completes normally; it ends with that
// first failure.
// It reports what happens to `events`, which must outlive it: the builds,
// each item that starts, the waits with nothing to play, missing files,
// the requests to VLC and steps of the clock, and run_failed() as it ends
// at a failure. Saying that the run stops is left to its caller.
asio::awaitable<void> main_coro(const Config& config, const Clock& clock, RunEvents& events);

}  // namespace corvane

#endif  // CORVANE_STATION_WIRING_H_
