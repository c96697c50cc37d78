/*
 * Collects pointers to the sinks that RunSinks itself owns and gives them to the fan-out.
 */
#include "service/run_sinks.h"

#include <vector>

#include "version/version.h"

namespace corvane {

namespace {

std::vector<RunEvents*> sinks(std::optional<MetricsReport>& metrics, ServiceNotifier& notifier) {
  std::vector<RunEvents*> all;
  if (metrics) all.push_back(&*metrics);
  all.push_back(&notifier);
  return all;
}

}  // namespace

RunSinks::RunSinks(const Clock& clock, const std::optional<std::string>& metrics_file,
                   ServiceNotifier notifier)
    : _notifier(std::move(notifier)), _fan_out({}) {
  if (metrics_file) _metrics.emplace(clock, VERSION, *metrics_file);
  // Filled only now, since the list depends on whether _metrics holds a value; the pointers rule
  // out copying a RunSinks.
  _fan_out = RunEventsFanOut(sinks(_metrics, _notifier));
}

}  // namespace corvane
