/*
 * Hands each report to the sinks one after another on the caller's thread, so a slow sink delays
 * those behind it, and one that throws keeps the rest from hearing the report. Only the sinks'
 * duties run side by side, as a group of tasks.
 */
#include "events/run_events.h"

#include "loop/task_group.h"

namespace corvane {

// Completes as soon as it is awaited, so a sink without a duty neither fails nor holds up the
// others.
asio::awaitable<void> RunEvents::run() { co_return; }

void RunEventsFanOut::built(const PlaylistsBuilt& build) {
  for (RunEvents* sink : _sinks) sink->built(build);
}

void RunEventsFanOut::item_started(const ItemStarted& item) {
  for (RunEvents* sink : _sinks) sink->item_started(item);
}

void RunEventsFanOut::idle() {
  for (RunEvents* sink : _sinks) sink->idle();
}

void RunEventsFanOut::file_missing() {
  for (RunEvents* sink : _sinks) sink->file_missing();
}

void RunEventsFanOut::vlc_request(double seconds, bool ok) {
  for (RunEvents* sink : _sinks) sink->vlc_request(seconds, ok);
}

void RunEventsFanOut::clock_stepped() {
  for (RunEvents* sink : _sinks) sink->clock_stepped();
}

void RunEventsFanOut::pass_started(const PassStarted& pass) {
  for (RunEvents* sink : _sinks) sink->pass_started(pass);
}

void RunEventsFanOut::pass_ended(PassEnd end) {
  for (RunEvents* sink : _sinks) sink->pass_ended(end);
}

void RunEventsFanOut::pass_unplayed() {
  for (RunEvents* sink : _sinks) sink->pass_unplayed();
}

void RunEventsFanOut::run_failed() {
  for (RunEvents* sink : _sinks) sink->run_failed();
}

void RunEventsFanOut::stopping() {
  for (RunEvents* sink : _sinks) sink->stopping();
}

asio::awaitable<void> RunEventsFanOut::run() {
  // Calling run() on a sink only creates its awaitable; no duty's body starts until the group
  // awaits it.
  std::vector<asio::awaitable<void>> duties;
  for (RunEvents* sink : _sinks) duties.push_back(sink->run());
  co_await run_until_first_failure(std::move(duties));
}

}  // namespace corvane
