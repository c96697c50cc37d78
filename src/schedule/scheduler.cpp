#include "schedule/scheduler.h"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

#include "clock/clock_time.h"
#include "errors/error.h"
#include "log/log.h"
#include "schedule/local_instant.h"

namespace corvane {

using namespace std::chrono;

struct JobScheduler::Job {
  std::uint64_t made;  // creation order, breaks ties between equal due times
  std::string tag;
  Body body;
  bool daily;
  minutes at_or_every;      // the local time of day, or the period
  year_month_day due_date;  // daily jobs: the local day of the next run
  TimePoint due;

  std::string describe() const {
    const auto what = daily ? "every day at " + format_clock_time(at_or_every)
                            : fmt::format("every {} minute(s)", at_or_every.count());
    return tag.empty() ? what : fmt::format("{} tagged {}", what, tag);
  }
};

JobScheduler::JobScheduler(const Clock& clock) : _clock(clock) {}

JobScheduler::~JobScheduler() = default;

void JobScheduler::every_day_at(minutes at, Body body, std::string tag) {
  if (at < minutes(0) || at >= days(1)) {
    throw ValueError(fmt::format(
        "Invalid time for a daily job: {} minute(s) after midnight (expected 00:00 to 23:59).",
        at.count()));
  }
  auto job = std::make_shared<Job>(
      Job{_made++, std::move(tag), std::move(body), true, at, year_month_day{}, TimePoint{}});
  const TimePoint now = _clock.now();
  const LocalTime local = _clock.to_local(now);
  // Today when the clock has not yet shown the time today. In a repeated
  // hour that can be the second showing (see first_instant_showing).
  job->due_date =
      local.time_of_day < at ? local.date : year_month_day(sys_days(local.date) + days(1));
  job->due = first_instant_showing(_clock, job->due_date, at, now);
  add(std::move(job));
}

void JobScheduler::every_minutes(int period, Body body, std::string tag) {
  if (period < 1) {
    throw ValueError(
        fmt::format("Invalid period for a job: {} minute(s) (expected at least 1).", period));
  }
  auto job = std::make_shared<Job>(Job{_made++, std::move(tag), std::move(body), false,
                                       minutes(period), year_month_day{}, TimePoint{}});
  job->due = _clock.now() + minutes(period);
  add(std::move(job));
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
  while (std::shared_ptr<Job> job = earliest_due(now)) {
    // Advance first: a job that fails must not fall due again at once.
    schedule_next(*job, _clock.now());
    component_log(SCHEDULER_LOG).debug(fmt::format("Running job {}.", job->describe()));
    // `job` keeps the body alive even if the body clears its own tag.
    job->body();
  }
}

std::optional<JobScheduler::TimePoint> JobScheduler::next_run() const {
  std::optional<TimePoint> next;
  for (const auto& job : _jobs) {
    if (!next || job->due < *next) next = job->due;
  }
  return next;
}

std::shared_ptr<JobScheduler::Job> JobScheduler::earliest_due(TimePoint now) const {
  std::shared_ptr<Job> best;
  for (const auto& job : _jobs) {
    if (job->due > now) continue;
    if (!best || std::tie(job->due, job->made) < std::tie(best->due, best->made)) best = job;
  }
  return best;
}

void JobScheduler::schedule_next(Job& job, TimePoint started) const {
  if (!job.daily) {
    job.due = started + job.at_or_every;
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
