#ifndef CORVANE_STATION_WIRING_H_
#define CORVANE_STATION_WIRING_H_

#include "clock/clock.h"
#include "config/config.h"
#include "loop/asio.h"
#include "service/notify.h"

namespace corvane {

// Puts the running system together from the settings and runs it: brings
// VLC up, builds and routes the playlists, runs the first rebuild, sets up
// the daily rebuilds, and then runs the exit watch, the job pump, the player
// loop and one folder watch per source until the first of them fails. It
// never completes normally; it ends with that first failure.
// It reports to the service manager through `service`: READY=1 once the
// first item plays or the loop waits with nothing to play, a STATUS= per
// item, and WATCHDOG=1 while the loop turns when a watchdog is asked for.
asio::awaitable<void> main_coro(const Config& config, const Clock& clock, ServiceLink service = {});

// The same with the program's settings, the system clock and the service
// manager of the environment.
asio::awaitable<void> main_coro();

}  // namespace corvane

#endif  // CORVANE_STATION_WIRING_H_
