#ifndef CORVANE_CORVANE_CORVANE_H_
#define CORVANE_CORVANE_CORVANE_H_

#include <boost/asio/awaitable.hpp>

#include "config/config.h"
#include "corvane/scheduler.h"
#include "loop/asio.h"
#include "utils/clock.h"

namespace corvane {

// Puts the running system together from the settings and runs it: brings
// VLC up, builds and routes the playlists, runs the first rebuild, sets up
// the daily rebuilds, and then runs the exit watch, the job pump, the player
// loop and one folder watch per source until the first of them fails. It
// never completes normally; it ends with that first failure.
asio::awaitable<void> main_coro(const Config& config, const Clock& clock);

// The same with the program's settings and the system clock.
asio::awaitable<void> main_coro();

// The job pump: runs every due job once a second, for ever. A failing job
// ends it with that failure.
asio::awaitable<void> schedule_coro(JobScheduler& scheduler);

}  // namespace corvane

#endif  // CORVANE_CORVANE_CORVANE_H_
