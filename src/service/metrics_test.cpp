/*
 * Checks the text that Metrics renders, the way MetricsFile replaces its file, and MetricsReport
 * joining the two behind the RunEvents interface. A fake clock set to noon makes the timestamps
 * predictable, a temporary folder takes the file and a log capture collects the warnings. Tests of
 * whole files go through parse_metrics_file, whose samples read as name{labels} value with the
 * values as floats, while the due-end test reads the raw text.
 */
#include "service/metrics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/fake_clock.h"
#include "testing/log_capture.h"
#include "testing/metrics_reader.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

using Strings = std::vector<std::string>;
using testing::at;

constexpr auto TODAY = std::chrono::year(2026) / std::chrono::December / 16;

// A file that cannot be opened reads as an empty string, so it is the comparison in the test that
// fails.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// GoogleTest builds a new fixture for each test, so neither clock time, files nor log messages
// carry over. The clock is set in the constructor because Metrics reads its start time as soon as
// it is built.
class MetricsTest : public ::testing::Test {
 protected:
  MetricsTest() { clock.set_local(TODAY, at(12, 0)); }

  testing::FakeClock clock;
  testing::TempFolder t;
  testing::LogCapture log;
};

// Feeds in a fixed series of events and compares the complete list of samples, so a missing, extra
// or reordered one fails as well as a wrong value.
TEST_F(MetricsTest, TheReferenceParserReadsEveryFamilyWithItsCounts) {
  Metrics m(clock, "1.2.3");
  // Taken before the clock moves; the expected timestamps below are offsets from it.
  const double noon = std::chrono::duration<double>(clock.now().time_since_epoch()).count();
  // Each build tells its own skipped files; the counters add them up.
  m.rebuilt({RebuildReason::START, {{"PRIMARY", 3}, {"SPECIAL", 0}, {"ADS", 1}}, 2, 0});
  m.item_started({.path = "/m/a.mp4", .seconds = 45, .playlist = "PRIMARY", .next_rebuild = {}});
  // Separates the first item and build from the later ones, so the expected times show that the
  // latest event wins.
  clock.advance(std::chrono::seconds(30));
  m.item_started({.path = "/a/x.mp4", .seconds = 20.5, .playlist = "ADS", .next_rebuild = {}});
  m.item_started({.path = "/m/b.mp4", .seconds = 90.25, .playlist = "PRIMARY", .next_rebuild = {}});
  // With the first build this makes 2 + 1 = 3 files skipped for their date and 0 + 1 = 1 for a bad
  // name, whereas PRIMARY goes from 3 to 4 items and not to 7.
  m.rebuilt({RebuildReason::CHANGE, {{"PRIMARY", 4}, {"SPECIAL", 0}, {"ADS", 1}}, 1, 1});
  m.file_missing();
  // The four durations cover a value in the first bucket, one in the middle, one equal to the last
  // bound and one above it. Each is exact in binary, so their sum prints as 22.37890625 without
  // rounding noise.
  m.vlc_request(0.00390625, true);
  m.vlc_request(0.375, true);
  m.vlc_request(10.0, false);
  m.vlc_request(12.0, false);

  MetricsFile file(t / "corvane.prom");
  ASSERT_TRUE(file.write(m.text()));
  const testing::ParsedMetrics parsed = testing::parse_metrics_file(file.path());
  // Stops here with the parser's own output if it rejected the file, since the samples would then
  // mean nothing.
  ASSERT_EQ(parsed.status, 0) << parsed.output;
  // Noon is a whole second, so the cast loses nothing; the parser's values are floats, hence the
  // added .0.
  const std::string now = std::to_string(static_cast<long long>(noon + 30)) + ".0";
  // Playlists come in the order of the map's keys (ADS, PRIMARY, SPECIAL) and reasons in the order
  // of their arrays. The due end belongs to the last item: 30 + 90.25 = 120.25 seconds after noon.
  // Buckets rise from 1 to 2 at 0.5, to 3 at 10 and to 4 at +Inf, where the request of 12 seconds
  // first counts.
  const Strings expected_samples = {
      "corvane_up{} 1.0",
      "corvane_info{version=1.2.3} 1.0",
      "corvane_start_timestamp_seconds{} " + std::to_string(static_cast<long long>(noon)) + ".0",
      "corvane_items_played_total{playlist=ADS} 1.0",
      "corvane_items_played_total{playlist=PRIMARY} 2.0",
      "corvane_items_played_total{playlist=SPECIAL} 0.0",
      "corvane_rebuilds_total{reason=start} 1.0",
      "corvane_rebuilds_total{reason=timetable} 0.0",
      "corvane_rebuilds_total{reason=change} 1.0",
      "corvane_rebuilds_total{reason=clock_step} 0.0",
      "corvane_playlist_items{playlist=ADS} 1.0",
      "corvane_playlist_items{playlist=PRIMARY} 4.0",
      "corvane_playlist_items{playlist=SPECIAL} 0.0",
      "corvane_item_started_timestamp_seconds{} " + now,
      "corvane_item_due_end_timestamp_seconds{} " +
          std::to_string(static_cast<long long>(noon + 120)) + ".25",
      "corvane_last_rebuild_timestamp_seconds{} " + now,
      "corvane_vlc_request_duration_seconds_bucket{le=0.005} 1.0",
      "corvane_vlc_request_duration_seconds_bucket{le=0.01} 1.0",
      "corvane_vlc_request_duration_seconds_bucket{le=0.025} 1.0",
      "corvane_vlc_request_duration_seconds_bucket{le=0.05} 1.0",
      "corvane_vlc_request_duration_seconds_bucket{le=0.1} 1.0",
      "corvane_vlc_request_duration_seconds_bucket{le=0.25} 1.0",
      "corvane_vlc_request_duration_seconds_bucket{le=0.5} 2.0",
      "corvane_vlc_request_duration_seconds_bucket{le=1} 2.0",
      "corvane_vlc_request_duration_seconds_bucket{le=2.5} 2.0",
      "corvane_vlc_request_duration_seconds_bucket{le=5} 2.0",
      "corvane_vlc_request_duration_seconds_bucket{le=10} 3.0",
      "corvane_vlc_request_duration_seconds_bucket{le=+Inf} 4.0",
      "corvane_vlc_request_duration_seconds_sum{} 22.37890625",
      "corvane_vlc_request_duration_seconds_count{} 4.0",
      "corvane_vlc_request_failures_total{} 2.0",
      "corvane_skipped_files_total{reason=date} 3.0",
      "corvane_skipped_files_total{reason=missing} 1.0",
      "corvane_skipped_files_total{reason=bad_name} 1.0",
  };
  EXPECT_EQ(parsed.samples, expected_samples);
  // Every family has its help and its type.
  const Strings expected_families = {"corvane_up gauge",
                                     "corvane_info gauge",
                                     "corvane_start_timestamp_seconds gauge",
                                     "corvane_items_played counter",
                                     "corvane_rebuilds counter",
                                     "corvane_playlist_items gauge",
                                     "corvane_item_started_timestamp_seconds gauge",
                                     "corvane_item_due_end_timestamp_seconds gauge",
                                     "corvane_last_rebuild_timestamp_seconds gauge",
                                     "corvane_vlc_request_duration_seconds histogram",
                                     "corvane_vlc_request_failures counter",
                                     "corvane_skipped_files counter"};
  // Must stop on a mismatch, because the loop uses the expected list's indexes on the parsed one.
  // Counters come back from the parser without their _total ending.
  ASSERT_EQ(parsed.families.size(), expected_families.size());
  for (std::size_t i = 0; i < expected_families.size(); ++i) {
    EXPECT_TRUE(parsed.families[i].starts_with(expected_families[i] + " ")) << parsed.families[i];
    // Beyond name and type there must be the space and at least ten more characters, so an empty
    // or tiny help text fails.
    EXPECT_GT(parsed.families[i].size(), expected_families[i].size() + 10) << "no help text";
  }

  m.stopped();
  ASSERT_TRUE(file.write(m.text()));
  // corvane_up is the first family that text() renders, so front() is its sample.
  EXPECT_EQ(testing::parse_metrics_file(file.path()).samples.front(), "corvane_up{} 0.0");
}

// The sample of `name` (a family without labels) in `text`.
std::string sample(const std::string& text, const std::string& name) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // The name must open the line and be followed by a space, which rules out the HELP and TYPE
    // lines and longer names with the same beginning.
    if (line.starts_with(name + " ")) return line.substr(name.size() + 1);
  }
  return "(none)";
}

// The steps share one Metrics and their advances add up, so each due end is the total advance plus
// the play time: 60 + 15 = 75 for the second, then 70 + 0 = 70, which is earlier than the one
// before. The play time of -3 counts as none and leaves 75.
TEST_F(MetricsTest, TheDueEndIsWhenTheLastItemStartedPlusItsPlayTime) {
  struct Step {
    const char* name;
    int advance_seconds;
    double play_seconds;
    const char* due_end;  // seconds after noon
  };
  // An item may end before the one before it was due to: only the last counts.
  const Step steps[] = {
      {"a film of two hours", 0, 7200, "7200"},   {"a short item after it", 60, 15, "75"},
      {"an item with no play time", 10, 0, "70"}, {"a negative play time", 5, -3, "75"},
      {"a fraction of a second", 5, 0.5, "80.5"},
  };
  Metrics m(clock, "1.2.3");
  // An integer, so the expected text is built from whole seconds and does not depend on how a
  // double is printed.
  const long long noon =
      std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
  EXPECT_EQ(sample(m.text(), "corvane_item_due_end_timestamp_seconds"), "0") << "before any item";
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    clock.advance(std::chrono::seconds(step.advance_seconds));
    m.item_started({.path = "/m/a.mp4",
                    .seconds = step.play_seconds,
                    .playlist = "PRIMARY",
                    .next_rebuild = {}});
    const std::string due_end(step.due_end);
    // Splits "80.5" into 80, which is added to noon, and ".5", which is put back behind the sum.
    const std::size_t point = due_end.find('.');
    const std::string expected = std::to_string(noon + std::stoll(due_end.substr(0, point))) +
                                 (point == std::string::npos ? "" : due_end.substr(point));
    EXPECT_EQ(sample(m.text(), "corvane_item_due_end_timestamp_seconds"), expected);
  }
  // A rebuild, or the end of the run, leaves it as it was.
  m.rebuilt({RebuildReason::CHANGE, {{"PRIMARY", 0}, {"SPECIAL", 0}, {"ADS", 0}}, 0, 0});
  m.stopped();
  EXPECT_EQ(sample(m.text(), "corvane_item_due_end_timestamp_seconds"),
            std::to_string(noon + 80) + ".5");
}

TEST_F(MetricsTest, TheFileIsReplacedWholeAndNothingIsLeftBeside) {
  const std::string path = t / "corvane.prom";
  MetricsFile file(path);
  ASSERT_TRUE(file.write("first\n"));
  const auto first = std::filesystem::status(path);
  // The second write meets an existing file, so this one exercises the replacement and not just
  // the creation.
  ASSERT_TRUE(file.write("second\n"));
  EXPECT_EQ(read_file(path), "second\n");
  // Others need read permission for a collector that runs as a different user; only the owner may
  // write.
  EXPECT_EQ(first.permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  Strings names;
  // The listing would show a temporary file that was not renamed or removed.
  for (const auto& entry : std::filesystem::directory_iterator(t.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, Strings{"corvane.prom"});
  EXPECT_TRUE(log.messages().empty());
}

// Takes one MetricsFile through a missing folder, a folder in the file's place, a success and the
// missing folder again. It has to be the same object throughout, as that is what remembers the
// causes already told.
TEST_F(MetricsTest, AFileThatCannotBeWrittenWarnsOncePerCauseAndAgainAfterARecovery) {
  const std::string folder = t / "gone";
  const std::string path = folder + "/corvane.prom";
  MetricsFile file(path);
  const std::string missing = "Cannot write the metrics file " + path +
                              ": cannot create a file beside it: No such file or directory.";
  EXPECT_FALSE(file.write("a\n"));
  EXPECT_FALSE(file.write("a\n"));
  EXPECT_EQ(log.messages(spdlog::level::warn), Strings{missing});

  // A folder where the file should be: another cause, its own warning.
  t.make_folder("gone/corvane.prom");
  // The parent folder exists now, so the temporary file can be created and the failure moves on to
  // the replacement, with a different cause.
  EXPECT_FALSE(file.write("a\n"));
  EXPECT_FALSE(file.write("a\n"));
  EXPECT_EQ(log.messages(spdlog::level::warn),
            (Strings{missing, "Cannot write the metrics file " + path +
                                  ": cannot replace it: Is a directory."}));
  // Only the folder in the way may remain: a failed replacement has to take its temporary file
  // away again.
  Strings left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, Strings{"corvane.prom"}) << "the temporary file stays behind";

  // Writable again: written, and a later failure is told again.
  std::filesystem::remove(path);
  // This success clears the remembered causes, which is why the failure after it adds a third
  // warning with the same text as the first.
  EXPECT_TRUE(file.write("b\n"));
  EXPECT_EQ(read_file(path), "b\n");
  std::filesystem::remove_all(folder);
  EXPECT_FALSE(file.write("c\n"));
  EXPECT_EQ(log.messages(spdlog::level::warn).size(), 3u);
  EXPECT_EQ(log.messages(spdlog::level::warn).back(), missing);
}

TEST_F(MetricsTest, AsTheRunsSinkTheFileIsWrittenAfterEachBuildAndItemAndAtTheStop) {
  const std::string path = t / "corvane.prom";
  MetricsReport report(clock, "1.2.3", path);
  // Events go in through the interface, as in a run. MetricsReport has no override of its own for
  // idle() and clock_stepped(), which are called below.
  RunEvents& sink = report;
  // Hides the free function of the same name. It parses the file anew at each call, so it sees
  // what was written and not what is merely counted.
  auto sample = [&](const std::string& prefix) {
    for (const auto& s : testing::parse_metrics_file(path).samples) {
      if (s.starts_with(prefix + " ")) return s.substr(prefix.size() + 1);
    }
    return std::string("absent");
  };
  // Building the report writes nothing; the first event that writes creates the file.
  EXPECT_FALSE(std::filesystem::exists(path));
  sink.built({RebuildReason::TIMETABLE, {{"PRIMARY", 2}}, 1, 0});
  EXPECT_EQ(sample("corvane_rebuilds_total{reason=timetable}"), "1.0");
  EXPECT_EQ(sample("corvane_playlist_items{playlist=PRIMARY}"), "2.0");
  // Requests and missing files are counted, and written with what comes next.
  sink.vlc_request(0.2, false);
  sink.file_missing();
  sink.idle();
  sink.clock_stepped();
  // Still the value from the build's write, since none of the four calls above writes.
  EXPECT_EQ(sample("corvane_vlc_request_failures_total{}"), "0.0");
  // This write also brings out the failure and the missing file counted before it.
  sink.item_started({.path = "/m/a.mp4", .seconds = 60, .playlist = "SPECIAL", .next_rebuild = {}});
  EXPECT_EQ(sample("corvane_items_played_total{playlist=SPECIAL}"), "1.0");
  EXPECT_EQ(sample("corvane_vlc_request_failures_total{}"), "1.0");
  EXPECT_EQ(sample("corvane_skipped_files_total{reason=missing}"), "1.0");
  EXPECT_EQ(sample("corvane_up{}"), "1.0");
  sink.stopping();
  EXPECT_EQ(sample("corvane_up{}"), "0.0");
}

}  // namespace
}  // namespace corvane
