/*
 * Builds the sinks that a run is configured with and joins them into one fan-out, which holds
 * plain pointers to this object's members.
 */
#include "service/run_sinks.h"

#include <vector>

#include "version/version.h"

namespace corvane {

namespace {

std::vector<RunEvents*> sinks(std::optional<PlayLog>& play_log,
                              std::optional<MetricsReport>& metrics, ServiceNotifier& notifier) {
  std::vector<RunEvents*> all;
  if (play_log) all.push_back(&*play_log);
  if (metrics) all.push_back(&*metrics);
  all.push_back(&notifier);
  return all;
}

}  // namespace

RunSinks::RunSinks(const Clock& clock, const std::optional<std::string>& metrics_file,
                   ServiceNotifier notifier, const std::optional<std::string>& play_log)
    : _notifier(std::move(notifier)), _fan_out({}) {
  if (play_log) {
    // Made before the play log, which keeps a reference to it.
    _play_log_file.emplace(*play_log);
    _play_log.emplace(clock, *_play_log_file);
  }
  if (metrics_file) {
    _metrics.emplace(clock, VERSION, *metrics_file);
    if (_play_log_file) _metrics->count_play_log([this] { return _play_log_file->rows_lost(); });
  }
  // Only now, since the list skips sinks that do not exist yet; the fan-out starts out empty for
  // that reason.
  _fan_out = RunEventsFanOut(sinks(_play_log, _metrics, _notifier));
}

}  // namespace corvane
