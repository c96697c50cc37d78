#ifndef CORVANE_SCHEDULE_JOB_PUMP_H_
#define CORVANE_SCHEDULE_JOB_PUMP_H_

#include "loop/asio.h"
#include "schedule/scheduler.h"

namespace corvane {

// The job pump: runs every due job of `scheduler` once a second, for ever.
// A failing job ends it with that failure. `scheduler` must outlive it.
asio::awaitable<void> schedule_coro(JobScheduler& scheduler);

}  // namespace corvane

#endif  // CORVANE_SCHEDULE_JOB_PUMP_H_
