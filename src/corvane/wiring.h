#ifndef CORVANE_CORVANE_WIRING_H_
#define CORVANE_CORVANE_WIRING_H_

#include "clock/clock.h"
#include "config/config.h"
#include "loop/asio.h"

namespace corvane {

// Puts the running system together from the settings and runs it: brings
// VLC up, builds and routes the playlists, runs the first rebuild, sets up
// the daily rebuilds, and then runs the exit watch, the job pump, the player
// loop and one folder watch per source until the first of them fails. It
// never completes normally; it ends with that first failure.
asio::awaitable<void> main_coro(const Config& config, const Clock& clock);

// The same with the program's settings and the system clock.
asio::awaitable<void> main_coro();

}  // namespace corvane

#endif  // CORVANE_CORVANE_WIRING_H_
