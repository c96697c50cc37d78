#ifndef CORVANE_SCHEDULE_SCHEDULER_H_
#define CORVANE_SCHEDULE_SCHEDULER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock/clock.h"

namespace corvane {

// Daily jobs at a local clock time and jobs every N minutes. Jobs never run
// by themselves: run_pending() runs those that are due. Time is read only
// through the clock given at construction: daily jobs follow its wall clock,
// periods its steady time. Not thread-safe; meant for the event loop's
// thread.
class JobScheduler {
 public:
  using Body = std::function<void()>;
  using TimePoint = std::chrono::system_clock::time_point;
  using SteadyPoint = std::chrono::steady_clock::time_point;

  // `clock` must outlive the scheduler.
  explicit JobScheduler(const Clock& clock);
  ~JobScheduler();
  JobScheduler(const JobScheduler&) = delete;
  JobScheduler& operator=(const JobScheduler&) = delete;

  // Adds a job that runs once per local day, at the first moment the local
  // clock shows `time` (since midnight, 00:00 to 23:59) or later. Seconds
  // play no part: the clock shows a time of whole minutes. It is first due at
  // the next such moment after now (tomorrow when the clock already shows
  // that time or later). Where daylight-saving time skips the time, the job
  // runs right after the jump; where it repeats it, the job runs once.
  // Throws ValueError naming `time` when it is negative or a day or more.
  void every_day_at(std::chrono::minutes time, Body body, std::string tag = "");

  // Adds a job that is due `minutes` after now (or at `first_due` when
  // given: at the next run_pending when that has passed), then `minutes`
  // after the start of each of its runs, counted in steady time: a step of
  // the wall clock neither holds it up nor brings it forward. Throws
  // ValueError when `minutes` is below 1.
  void every_minutes(int minutes, Body body, std::string tag = "",
                     std::optional<SteadyPoint> first_due = std::nullopt);

  // The earliest steady due time of the jobs every N minutes tagged `tag`;
  // none when there is no such job.
  std::optional<SteadyPoint> next_due(std::string_view tag) const;

  // Removes every job whose tag equals `tag` (the empty text stands for the
  // jobs made without a tag). Safe to call from inside a job.
  void clear(std::string_view tag);

  // Runs every job that is due now, one after another, earliest due first;
  // jobs due at the same moment run in the order they were made. Each job
  // gets its next due time just before its body runs. Jobs added while this
  // runs are not due yet; jobs removed while it runs do not run.
  //
  // A failure inside a job passes out of this call unchanged. The failed job
  // keeps its advanced due time (it is not retried at once), and the due
  // jobs that had not run yet stay due for the next call.
  //
  // First, when the wall clock has moved more than a minute away from the
  // steady time since the previous call (or since construction), the clock
  // was stepped: the info line "The clock moved forward by N minutes; the
  // timetable is recomputed." (or "back by") is logged, and each daily job
  // is next due when the local clock next shows its time, even when it ran
  // before the step for that same local date: after a step back across its
  // time it runs again when the clock shows that time again. Jobs whose time
  // a forward step jumped over wait for their next showing. Then the body
  // given to on_clock_step runs, before any job. Only where the clock itself
  // repeats an hour (daylight-saving time ending: no step) does a daily job
  // run once per local date.
  void run_pending();

  // What to do once a step of the wall clock has been noticed (see
  // run_pending), such as making up for the times the step jumped over.
  void on_clock_step(Body body) { _on_clock_step = std::move(body); }

  // The number of jobs.
  std::size_t size() const { return _jobs.size(); }

  // The earliest due time of all jobs; none when there are no jobs.
  std::optional<TimePoint> next_run() const;

 private:
  struct Job;

  void add(std::shared_ptr<Job> job);
  std::shared_ptr<Job> earliest_due(TimePoint now, SteadyPoint steady) const;
  void schedule_next(Job& job, TimePoint started, SteadyPoint steady) const;
  // Recomputes the daily jobs after a step of the wall clock, if there was
  // one since the last reading.
  void notice_clock_step(TimePoint now, SteadyPoint steady);
  void schedule_daily_from(Job& job, TimePoint now) const;

  const Clock& _clock;
  std::vector<std::shared_ptr<Job>> _jobs;
  std::uint64_t _made = 0;
  Body _on_clock_step;
  // The wall clock and the steady time at the last reading.
  TimePoint _last_wall;
  SteadyPoint _last_steady;
};

}  // namespace corvane

#endif  // CORVANE_SCHEDULE_SCHEDULER_H_
