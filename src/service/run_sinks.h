#ifndef CORVANE_SERVICE_RUN_SINKS_H_
#define CORVANE_SERVICE_RUN_SINKS_H_

#include <optional>
#include <string>

#include "clock/clock.h"
#include "events/run_events.h"
#include "service/metrics.h"
#include "service/notify.h"
#include "service/play_log.h"

namespace corvane {

// The sinks of one run, made once for it: the play log when `play_log`
// names a file, the metrics file when `metrics_file` names one (counting
// the play log's rows that could not be written), then the service manager
// through `notifier`. events() reports to each of them in that order, so
// the metrics file says the run is over before the service manager hears
// STOPPING=1.
class RunSinks {
 public:
  RunSinks(const Clock& clock, const std::optional<std::string>& metrics_file,
           ServiceNotifier notifier, const std::optional<std::string>& play_log = std::nullopt);
  RunSinks(const RunSinks&) = delete;
  RunSinks& operator=(const RunSinks&) = delete;

  RunEvents& events() { return _fan_out; }

 private:
  std::optional<PlayLogFile> _play_log_file;
  std::optional<PlayLog> _play_log;
  std::optional<MetricsReport> _metrics;
  ServiceNotifier _notifier;
  RunEventsFanOut _fan_out;
};

}  // namespace corvane

#endif  // CORVANE_SERVICE_RUN_SINKS_H_
