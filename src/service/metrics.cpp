/*
 * Keeps the counters and latest moments of a run and renders them as Prometheus text for a file.
 * MetricsReport takes the run's events, passes them to Metrics and, after a build, an item start
 * or the stop, has MetricsFile replace the file with the full text. Missing files and VLC requests
 * only change the counters, so they show up with the next write, which run() brings about once a
 * minute. Update comes before write in each handler, so the file includes the event that caused
 * it.
 */
#include "service/metrics.h"

#include <fmt/format.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <iterator>

#include "files/replace_file.h"
#include "log/escape.h"
#include "log/log.h"
#include "playlist/playlist_names.h"

namespace corvane {

namespace {

// text() pairs these names by position with _rebuilds and _skipped, which are indexed by the
// enums' values. A new reason therefore needs its name at the matching place here and a larger
// array in the class.
constexpr const char* REBUILD_REASONS[] = {"start", "timetable", "change", "clock_step"};
constexpr const char* SKIP_REASONS[] = {"date", "missing", "bad_name"};

double seconds_since_epoch(std::chrono::system_clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// A label value as the text format wants it: backslash, double quote and
// line feed escaped.
std::string label_value(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// A sample value: integers as integers, the rest with enough digits to
// round-trip.
std::string number(double value) { return fmt::format("{}", value); }

// `help` goes out unescaped, so it must hold no line feed or backslash. The samples of `name` have
// to follow directly, before the next family begins.
void family(std::string& out, const char* name, const char* type, const char* help) {
  fmt::format_to(std::back_inserter(out), "# HELP {} {}\n# TYPE {} {}\n", name, help, name, type);
}

}  // namespace

// `clock` is kept by reference and read at each later event, so it must outlive this object.
Metrics::Metrics(const Clock& clock, std::string version)
    : _clock(clock), _version(std::move(version)), _started(seconds_since_epoch(clock.now())) {
  // The three playlists are always there, so their series are too.
  for (const char* name : {PRIMARY_PLAYLIST, SPECIAL_PLAYLIST, ADVERTS_PLAYLIST}) {
    // Starting at 0 lets a collector see the first item as an increase from 0 to 1, not as a
    // series that appears at 1.
    _items_played[name] = 0;
    _playlist_items[name] = 0;
  }
}

void Metrics::item_started(const ItemStarted& item) {
  ++_items_played[item.playlist];
  _item_started = seconds_since_epoch(_clock.now());
  // A length of 0 or less makes the due end equal the start: started at 1000, 180 seconds give
  // 1180 and -1 gives 1000.
  _item_due_end = _item_started + (item.seconds > 0 ? item.seconds : 0.0);
}

void Metrics::rebuilt(const PlaylistsBuilt& build) {
  ++_rebuilds[static_cast<std::size_t>(build.reason)];
  // Skips add up over the builds, while the sizes below replace the earlier ones. A playlist
  // absent from `build.sizes` keeps its last size. Missing files are not taken from the build;
  // file_missing() counts them.
  _skipped[static_cast<std::size_t>(SkipReason::DATE)] += build.skipped_for_date;
  _skipped[static_cast<std::size_t>(SkipReason::BAD_NAME)] += build.skipped_for_bad_name;
  for (const auto& [name, size] : build.sizes) _playlist_items[name] = size;
  _last_rebuild = seconds_since_epoch(_clock.now());
}

void Metrics::vlc_request(double seconds, bool ok) {
  ++_request_count;
  _request_seconds += seconds;
  // Each request goes into the first bucket whose bound it does not exceed: 0.03 counts under
  // 0.05, and so does exactly 0.05. The break matters because text() sums the buckets up; without
  // it a request would be counted several times. One of 12 seconds fits no bucket and appears only
  // in _request_count, which text() gives as +Inf.
  for (std::size_t i = 0; i < REQUEST_BUCKETS.size(); ++i) {
    if (seconds <= REQUEST_BUCKETS[i]) {
      ++_request_buckets[i];
      break;
    }
  }
  // A failed request is also part of the count, the sum and the buckets above.
  if (!ok) ++_request_failures;
}

void Metrics::file_missing() { ++_skipped[static_cast<std::size_t>(SkipReason::MISSING)]; }

std::string Metrics::text() const {
  std::string out;
  // `value` is generic so that counters print as integers; doubles are passed through number()
  // first.
  auto line = [&out](std::string_view sample, auto value) {
    fmt::format_to(std::back_inserter(out), "{} {}\n", sample, value);
  };

  family(out, "corvane_up", "gauge", "Whether corvane runs: 1 while it does, 0 once it has ended.");
  line("corvane_up", _up ? 1 : 0);
  family(out, "corvane_info", "gauge", "The version of corvane that runs.");
  line(fmt::format("corvane_info{{version=\"{}\"}}", label_value(_version)), 1);
  family(out, "corvane_start_timestamp_seconds", "gauge",
         "When this run of corvane started, in seconds since the epoch.");
  line("corvane_start_timestamp_seconds", number(_started));

  family(out, "corvane_items_played_total", "counter", "Items started, by playlist.");
  for (const auto& [name, count] : _items_played) {
    line(fmt::format("corvane_items_played_total{{playlist=\"{}\"}}", label_value(name)), count);
  }
  family(out, "corvane_rebuilds_total", "counter",
         "Builds of the playlists, by reason (start, timetable, change, clock_step).");
  for (std::size_t i = 0; i < _rebuilds.size(); ++i) {
    line(fmt::format("corvane_rebuilds_total{{reason=\"{}\"}}", REBUILD_REASONS[i]), _rebuilds[i]);
  }
  family(out, "corvane_playlist_items", "gauge", "Items of each playlist after the last build.");
  for (const auto& [name, size] : _playlist_items) {
    line(fmt::format("corvane_playlist_items{{playlist=\"{}\"}}", label_value(name)), size);
  }
  family(out, "corvane_item_started_timestamp_seconds", "gauge",
         "When the last item started, in seconds since the epoch (0: none yet).");
  line("corvane_item_started_timestamp_seconds", number(_item_started));
  family(out, "corvane_item_due_end_timestamp_seconds", "gauge",
         "When the last item started is due to end, in seconds since the epoch (0: none yet).");
  line("corvane_item_due_end_timestamp_seconds", number(_item_due_end));
  family(out, "corvane_last_rebuild_timestamp_seconds", "gauge",
         "When the playlists were last built, in seconds since the epoch.");
  line("corvane_last_rebuild_timestamp_seconds", number(_last_rebuild));

  family(out, "corvane_vlc_request_duration_seconds", "histogram",
         "Durations of the requests to VLC's web interface.");
  // The format wants each bucket to include the smaller ones. Requests of 0.003, 0.03 and 12
  // seconds give 1 up to le="0.025", 2 from "0.05" to "10", and 3 for +Inf, which has to equal the
  // _count sample.
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i < REQUEST_BUCKETS.size(); ++i) {
    cumulative += _request_buckets[i];
    line(fmt::format("corvane_vlc_request_duration_seconds_bucket{{le=\"{}\"}}",
                     number(REQUEST_BUCKETS[i])),
         cumulative);
  }
  line("corvane_vlc_request_duration_seconds_bucket{le=\"+Inf\"}", _request_count);
  line("corvane_vlc_request_duration_seconds_sum", number(_request_seconds));
  line("corvane_vlc_request_duration_seconds_count", _request_count);
  family(out, "corvane_vlc_request_failures_total", "counter",
         "Requests to VLC's web interface that failed.");
  line("corvane_vlc_request_failures_total", _request_failures);

  family(out, "corvane_skipped_files_total", "counter",
         "Files of the source folders left out, by reason (date: another day's date in the "
         "name; missing: gone when their turn came; bad_name: a name that gives no date).");
  for (std::size_t i = 0; i < _skipped.size(); ++i) {
    line(fmt::format("corvane_skipped_files_total{{reason=\"{}\"}}", SKIP_REASONS[i]), _skipped[i]);
  }
  // Without a function set by count_play_log the whole family is left out. The function is called
  // for every text, so whatever it refers to must live as long as texts are made.
  if (_play_log_rows_lost) {
    family(out, "corvane_play_log_rows_lost_total", "counter",
           "Rows of the play log that could not be written.");
    line("corvane_play_log_rows_lost_total", _play_log_rows_lost());
  }
  return out;
}

MetricsFile::MetricsFile(std::string path) : _path(std::move(path)) {}

bool MetricsFile::write(std::string_view text) {
  const std::string cause = replace_file(_path, text);
  // An empty cause means success and forgets the causes warned of. Failures A, A, B, then a
  // success, then A log three warnings: A, B and A again.
  if (cause.empty()) {
    _warned.clear();
    return true;
  }
  if (_warned.insert(cause).second) {
    logger().warn(
        fmt::format("Cannot write the metrics file {}: {}.", escape_control(_path), cause));
  }
  return false;
}

MetricsReport::MetricsReport(const Clock& clock, std::string version, std::string path)
    : _metrics(clock, std::move(version)), _file(std::move(path)) {}

void MetricsReport::built(const PlaylistsBuilt& build) {
  _metrics.rebuilt(build);
  write();
}

void MetricsReport::item_started(const ItemStarted& item) {
  _metrics.item_started(item);
  write();
}

void MetricsReport::stopping() {
  // Must come before the write, or the last file would still say that corvane is up.
  _metrics.stopped();
  write();
}

// The loop has no exit of its own: it ends when the coroutine is cancelled or the wait throws. The
// first write comes after a full minute, and each new minute starts once the previous write is
// done.
asio::awaitable<void> MetricsReport::run() {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    timer.expires_after(std::chrono::minutes(1));
    co_await timer.async_wait(asio::use_awaitable);
    write();
  }
}

}  // namespace corvane
