#ifndef CORVANE_SERVICE_METRICS_H_
#define CORVANE_SERVICE_METRICS_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "clock/clock.h"
#include "events/run_events.h"
#include "loop/asio.h"

namespace corvane {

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

  // An item of `item.playlist` ("PRIMARY", "SPECIAL" or "ADS") started, to
  // play for `item.seconds` (none when not above 0).
  void item_started(const ItemStarted& item);
  // The playlists were built: the build's reason and sizes are taken, and
  // its skipped files added to those of the builds before.
  void rebuilt(const PlaylistsBuilt& build);
  // A request to VLC took `seconds`; `ok` when it had a good answer.
  void vlc_request(double seconds, bool ok);
  // An item's file was gone when its turn came.
  void file_missing();
  // The run is over: corvane_up becomes 0.
  void stopped() { _up = false; }
  // From now on the text counts the rows of the play log that could not be
  // written, as `rows_lost` tells them when asked.
  void count_play_log(std::function<std::uint64_t()> rows_lost) {
    _play_log_rows_lost = std::move(rows_lost);
  }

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
  std::function<std::uint64_t()> _play_log_rows_lost;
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

// The metrics of a run kept and written to `path`: after each build and
// each item, once a minute while the run lasts (run()), so that a collector
// can tell a quiet run from a dead one by the file's age, and a last time
// with corvane_up 0 when the run stops.
class MetricsReport final : public RunEvents {
 public:
  MetricsReport(const Clock& clock, std::string version, std::string path);

  void built(const PlaylistsBuilt& build) override;
  void item_started(const ItemStarted& item) override;
  void file_missing() override { _metrics.file_missing(); }
  void vlc_request(double seconds, bool ok) override { _metrics.vlc_request(seconds, ok); }
  void stopping() override;
  asio::awaitable<void> run() override;
  // See Metrics::count_play_log.
  void count_play_log(std::function<std::uint64_t()> rows_lost) {
    _metrics.count_play_log(std::move(rows_lost));
  }

 private:
  void write() { _file.write(_metrics.text()); }

  Metrics _metrics;
  MetricsFile _file;
};

}  // namespace corvane

#endif  // CORVANE_SERVICE_METRICS_H_
