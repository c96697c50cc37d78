#ifndef CORVANE_SERVICE_METRICS_H_
#define CORVANE_SERVICE_METRICS_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "clock/clock.h"

namespace corvane {

// Why the playlists were built.
enum class RebuildReason { START, TIMETABLE, CHANGE, CLOCK_STEP };

// Why a file of a source folder was not played.
enum class SkipReason {
  DATE,     // its name carries another day's date
  MISSING,  // it was gone when its turn came
  BAD_NAME,  // the date pattern matched its name, which gives no date
};

// What a run has done so far, for a fleet's monitoring: counters and the
// latest moments, written out in Prometheus's text format. Plain values
// only; the loop's thread alone touches them.
class Metrics {
 public:
  // Upper bounds, in seconds, of the buckets of the request duration
  // histogram; +Inf follows.
  static constexpr std::array<double, 11> REQUEST_BUCKETS = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                             0.5,   1,    2.5,   5,    10};

  explicit Metrics(const Clock& clock, std::string version);

  // An item of `playlist` ("PRIMARY", "SPECIAL" or "ADS") started, to play
  // for `play_seconds` (none when not above 0).
  void item_started(const std::string& playlist, double play_seconds);
  // The playlists were built for `reason`: `sizes` are the items of each,
  // `skipped_for_date` and `skipped_for_bad_name` the files that all
  // builds so far left out for their date or for a name that gives none.
  void rebuilt(RebuildReason reason, const std::map<std::string, std::size_t>& sizes,
               std::uint64_t skipped_for_date, std::uint64_t skipped_for_bad_name);
  // A request to VLC took `seconds`; `ok` when it had a good answer.
  void vlc_request(double seconds, bool ok);
  // An item's file was gone when its turn came.
  void file_missing();
  // The run is over: corvane_up becomes 0.
  void stopped() { _up = false; }

  // Every metric with its HELP and TYPE lines, in a stable order.
  std::string text() const;

 private:
  const Clock& _clock;
  std::string _version;
  double _started;
  bool _up = true;
  std::map<std::string, std::uint64_t> _items_played;
  std::array<std::uint64_t, 4> _rebuilds{};
  std::map<std::string, std::size_t> _playlist_items;
  double _item_started = 0;
  double _item_due_end = 0;
  double _last_rebuild = 0;
  std::array<std::uint64_t, REQUEST_BUCKETS.size()> _request_buckets{};  // not cumulative
  std::uint64_t _request_count = 0;
  double _request_seconds = 0;
  std::uint64_t _request_failures = 0;
  std::array<std::uint64_t, 3> _skipped{};
};

// Writes the metrics to one file for a collector that reads such files
// (node_exporter's textfile collector, for one): each time whole, under a
// temporary name beside it that is then renamed over it, so a reader never
// sees half a file. A write that fails logs one warning per cause (until a
// write succeeds again) and never fails the run.
class MetricsFile {
 public:
  explicit MetricsFile(std::string path);

  // Writes `text`; whether the file now holds it.
  bool write(std::string_view text);

  const std::string& path() const { return _path; }

 private:
  std::string _path;
  std::set<std::string> _warned;
};

}  // namespace corvane

#endif  // CORVANE_SERVICE_METRICS_H_
