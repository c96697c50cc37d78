#include "schedule/scheduler.h"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

#include "clock/clock_time.h"
#include "clock/local_instant.h"
#include "errors/error.h"
#include "log/log.h"
#include "text/minutes_text.h"

namespace corvane {

using namespace std::chrono;

struct JobScheduler::Job {
  std::uint64_t made;  // creation order, breaks ties between equal due times
  std::string tag;
  Body body;
  bool daily;
  minutes at_or_every;                  // the local time of day, or the period
  year_month_day due_date;              // daily jobs: the local day of the next run
  TimePoint due;                        // daily jobs
  steady_clock::time_point steady_due;  // jobs every N minutes

  std::string describe() const {
    const auto what = daily ? "every day at " + format_clock_time(at_or_every)
                            : every_minutes_text(at_or_every.count());
    return tag.empty() ? what : fmt::format("{} tagged {}", what, tag);
  }
};

namespace {

// A wall clock that moves this much more or less than the steady time
// between two readings was stepped; the pump reads it every second, so
// drift and a loop held up never come near it.
constexpr auto STEP_THRESHOLD = minutes(1);

}  // namespace

JobScheduler::JobScheduler(const Clock& clock)
    : _clock(clock), _last_wall(clock.now()), _last_steady(clock.steady_now()) {}

JobScheduler::~JobScheduler() = default;

void JobScheduler::every_day_at(minutes at, Body body, std::string tag) {
  if (at < minutes(0) || at >= days(1)) {
    throw ValueError(fmt::format(
        "Invalid time for a daily job: {} minute(s) after midnight (expected 00:00 to 23:59).",
        at.count()));
  }
  auto job = std::make_shared<Job>(
      Job{_made++, std::move(tag), std::move(body), true, at, year_month_day{}, TimePoint{}, {}});
  schedule_daily_from(*job, _clock.now());
  add(std::move(job));
}

void JobScheduler::schedule_daily_from(Job& job, TimePoint now) const {
  const LocalTime local = _clock.to_local(now);
  // Today when the clock has not yet shown the time today. In a repeated
  // hour that can be the second showing (see first_instant_showing). What
  // ran before a step does not count: after a step back the clock shows
  // the time again, and what the job builds is built for that moment.
  const sys_days day = sys_days(local.date) + days(local.time_of_day < job.at_or_every ? 0 : 1);
  job.due_date = year_month_day(day);
  job.due = first_instant_showing(_clock, job.due_date, job.at_or_every, now);
}

void JobScheduler::every_minutes(int period, Body body, std::string tag,
                                 std::optional<SteadyPoint> first_due) {
  if (period < 1) {
    throw ValueError(
        fmt::format("Invalid period for a job: {} minute(s) (expected at least 1).", period));
  }
  auto job = std::make_shared<Job>(Job{_made++, std::move(tag), std::move(body), false,
                                       minutes(period), year_month_day{}, TimePoint{},
                                       first_due.value_or(_clock.steady_now() + minutes(period))});
  add(std::move(job));
}

std::optional<JobScheduler::SteadyPoint> JobScheduler::next_due(std::string_view tag) const {
  std::optional<SteadyPoint> next;
  for (const auto& job : _jobs) {
    if (job->daily || job->tag != tag) continue;
    if (!next || job->steady_due < *next) next = job->steady_due;
  }
  return next;
}

void JobScheduler::add(std::shared_ptr<Job> job) {
  component_log(SCHEDULER_LOG).debug(fmt::format("Added job {}.", job->describe()));
  _jobs.push_back(std::move(job));
}

void JobScheduler::clear(std::string_view tag) {
  std::erase_if(_jobs, [&](const std::shared_ptr<Job>& job) { return job->tag == tag; });
}

void JobScheduler::run_pending() {
  // "Due" is judged against one reading of the clock, so that the pass ends
  // even when jobs take long: a job that ran and a job made during the pass
  // are both due after this moment.
  const TimePoint now = _clock.now();
  const SteadyPoint steady = _clock.steady_now();
  notice_clock_step(now, steady);
  while (std::shared_ptr<Job> job = earliest_due(now, steady)) {
    // Advance first: a job that fails must not fall due again at once.
    schedule_next(*job, _clock.now(), _clock.steady_now());
    component_log(SCHEDULER_LOG).debug(fmt::format("Running job {}.", job->describe()));
    // `job` keeps the body alive even if the body clears its own tag.
    job->body();
  }
}

void JobScheduler::notice_clock_step(TimePoint now, SteadyPoint steady) {
  const auto drift = duration_cast<microseconds>(now - _last_wall) -
                     duration_cast<microseconds>(steady - _last_steady);
  _last_wall = now;
  _last_steady = steady;
  if (drift <= STEP_THRESHOLD && drift >= -STEP_THRESHOLD) return;
  const auto moved = std::chrono::round<minutes>(drift).count();
  logger().info(fmt::format("The clock moved {} by {} minute(s); the timetable is recomputed.",
                            moved > 0 ? "forward" : "back", moved > 0 ? moved : -moved));
  for (const auto& job : _jobs) {
    if (job->daily) schedule_daily_from(*job, now);
  }
  if (_on_clock_step) _on_clock_step();
}

namespace {

// When a job falls due, as an instant of the wall clock read at `now`, with
// the steady time `steady` read together with it.
JobScheduler::TimePoint due_instant(bool daily, JobScheduler::TimePoint due,
                                    steady_clock::time_point steady_due,
                                    JobScheduler::TimePoint now, steady_clock::time_point steady) {
  if (daily) return due;
  return now + duration_cast<system_clock::duration>(steady_due - steady);
}

}  // namespace

std::optional<JobScheduler::TimePoint> JobScheduler::next_run() const {
  const TimePoint now = _clock.now();
  const SteadyPoint steady = _clock.steady_now();
  std::optional<TimePoint> next;
  for (const auto& job : _jobs) {
    const TimePoint due = due_instant(job->daily, job->due, job->steady_due, now, steady);
    if (!next || due < *next) next = due;
  }
  return next;
}

std::shared_ptr<JobScheduler::Job> JobScheduler::earliest_due(TimePoint now,
                                                              SteadyPoint steady) const {
  std::shared_ptr<Job> best;
  TimePoint best_due;
  for (const auto& job : _jobs) {
    const TimePoint due = due_instant(job->daily, job->due, job->steady_due, now, steady);
    if (due > now) continue;
    if (!best || std::tie(due, job->made) < std::tie(best_due, best->made)) {
      best = job;
      best_due = due;
    }
  }
  return best;
}

void JobScheduler::schedule_next(Job& job, TimePoint started, SteadyPoint steady) const {
  if (!job.daily) {
    job.steady_due = steady + job.at_or_every;
    return;
  }
  // The day after the one it was due on, so a repeated hour cannot bring it
  // back; but never a day already begun past its time, so a loop held up
  // for days runs it once rather than once per missed day.
  const LocalTime local = _clock.to_local(started);
  const sys_days after_due = sys_days(job.due_date) + days(1);
  const sys_days run_day =
      sys_days(local.date) + days(local.time_of_day >= job.at_or_every ? 1 : 0);
  job.due_date = year_month_day(std::max(after_due, run_day));
  job.due = first_instant_showing(_clock, job.due_date, job.at_or_every, started);
}

}  // namespace corvane
