/*
 * Tests the play log from the text of one row up to the count of lost rows in the metrics file.
 * Rows reach the disk on PlayLogFile's own thread, so the tests either poll with eventually() or
 * call finish_within() before they read. A missing folder serves as a file that cannot be written,
 * and a FIFO without a reader as a file system that hangs.
 */
#include "service/play_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "service/run_sinks.h"
#include "testing/fake_clock.h"
#include "testing/log_capture.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

using namespace std::chrono;
using testing::at;
using Strings = std::vector<std::string>;

std::string read_file(const std::string& path) {
  // Binary, so that the CR LF ends are compared as written. A file that does not exist reads as
  // empty text, which lets callers poll before the first row is there.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The header followed by `rows`.
std::string with_header(const char* rows) {
  std::string text(PLAY_LOG_HEADER);
  text += rows;
  return text;
}

// Waits (in real time, a few seconds at most) until `done` holds.
bool eventually(const std::function<bool()>& done) {
  // At most 500 pauses of 10 ms, about 5 s. `done` is called once more for the result, so it must
  // bear being called repeatedly.
  for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

TEST(PlayLogLine, LocalTimesWithMillisecondsAndOffsetAndQuotedFields) {
  testing::FakeClock clock;
  struct Case {
    const char* name;
    seconds offset;
    PlayRow row;
    std::string line;
  };
  // 13:05:03.250 UTC, which the cases show as 14:05 at +01:00 and as 03:35 at -09:30.
  const auto start = sys_days(year(2027) / 1 / 2) + 13h + 5min + 3s + 250ms;
  const Case cases[] = {
      {"east of UTC, plain fields",
       1h,
       {start, start + 2500ms, 2.5, "PRIMARY", "/srv/day", "/srv/day/a.mp4", PassEnd::DONE},
       "2027-01-02T14:05:03.250+01:00,2027-01-02T14:05:05.750+01:00,2.500,PRIMARY,/srv/day,"
       "/srv/day/a.mp4,done\r\n"},
      {"west of UTC, by half hours, over midnight",
       -(9h + 30min),
       {start, start + 1ms, 0.0004, "ADS", "/srv/ads", "/srv/ads/b.mp4", PassEnd::REPLACED},
       "2027-01-02T03:35:03.250-09:30,2027-01-02T03:35:03.251-09:30,0.000,ADS,/srv/ads,"
       "/srv/ads/b.mp4,replaced\r\n"},
      {"commas, quotes and line breaks are quoted",
       0s,
       {start, start, 12.3456, "SPECIAL", "/srv/a,b", "/srv/a,b/say \"hi\"\n.mp4",
        PassEnd::STOPPED},
       "2027-01-02T13:05:03.250+00:00,2027-01-02T13:05:03.250+00:00,12.346,SPECIAL,\"/srv/a,b\","
       "\"/srv/a,b/say \"\"hi\"\"\n.mp4\",stopped\r\n"},
      {"a row at a failure",
       0s,
       {start, start + 10s, 10, "PRIMARY", "/m", "/m/x.png", PassEnd::FAILED},
       "2027-01-02T13:05:03.250+00:00,2027-01-02T13:05:13.250+00:00,10.000,PRIMARY,/m,/m/x.png,"
       "failed\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const seconds offset = c.offset;
    clock.set_offset_rule([offset](auto) { return offset; });
    // Also covers the rounding to three decimals: 0.0004 becomes 0.000 and 12.3456 becomes 12.346.
    EXPECT_EQ(play_log_line(clock, c.row), c.line);
  }
}

TEST(PlayLogFileTest, StartsEachNewFileWithTheHeaderAndAppendsOneRowAtATime) {
  testing::TempFolder t;
  const std::string path = t / "plays.csv";
  PlayLogFile file(path);
  file.append("r1\r\n");
  file.append("r2\r\n");
  // Both rows must be on disk before the rename; one still waiting would land in the new file
  // instead.
  ASSERT_TRUE(eventually([&] { return read_file(path) == with_header("r1\r\nr2\r\n"); }))
      << read_file(path);
  // Rotated away between two rows: the next row starts a new file.
  std::filesystem::rename(path, t / "plays.csv.1");
  file.append("r3\r\n");
  ASSERT_TRUE(eventually([&] { return read_file(path) == with_header("r3\r\n"); }))
      << read_file(path);
  EXPECT_EQ(read_file(t / "plays.csv.1"), with_header("r1\r\nr2\r\n"));
  // Emptied (copytruncate): the header comes again.
  std::ofstream(path, std::ios::trunc).close();
  file.append("r4\r\n");
  // Returns as soon as the row is written, so the file can be read without polling; the writer
  // takes no more rows afterwards.
  file.finish_within(5s);
  EXPECT_EQ(read_file(path), with_header("r4\r\n"));
  EXPECT_EQ(file.rows_lost(), 0u);
}

TEST(PlayLogFileTest, AFileThatCannotBeWrittenWarnsOncePerStreakAndCountsItsRows) {
  testing::TempFolder t;
  testing::LogCapture log;
  const std::string path = t / "gone/plays.csv";
  PlayLogFile file(path);
  file.append("r1\r\n");
  file.append("r2\r\n");
  // The thread handles rows in turn, so once the second is counted the warning for the first has
  // been logged, and the folder made below cannot save either row.
  ASSERT_TRUE(eventually([&] { return file.rows_lost() == 2; }));
  EXPECT_EQ(log.messages(),
            Strings{"Cannot write the play log " + path +
                    ": No such file or directory; its rows are lost until it can be written "
                    "again."});
  t.make_folder("gone");
  file.append("r3\r\n");
  // The message is logged after the row is written, so the file is complete once it appears.
  ASSERT_TRUE(eventually([&] { return log.messages().size() == 2; }));
  EXPECT_EQ(log.messages()[1], "The play log " + path + " is written again.");
  EXPECT_EQ(read_file(path), with_header("r3\r\n"));
  // The count covers the whole life of the writer; a success ends the streak but does not reset
  // it.
  EXPECT_EQ(file.rows_lost(), 2u);
}

TEST(PlayLogFileTest, AppendingNeverWaitsForAFileSystemThatHangs) {
  // Opening a FIFO for writing blocks until someone reads it: a stand-in
  // for a share that no longer answers.
  testing::TempFolder t;
  const std::string path = t / "plays.csv";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  PlayLogFile file(path);
  file.append("row\r\n");
  // The writer is held in open(); the row waits, and finishing gives up.
  file.finish_within(50ms);
  // A row held in a write is late, not lost: it is counted only when the write fails.
  EXPECT_EQ(file.rows_lost(), 0u);
  // Once the FIFO is read, the held write goes through, and the writer
  // closes it.
  EXPECT_EQ(read_file(path), with_header("row\r\n"));
}

TEST(PlayLogFileTest, AStopWaitsForAHungFileSystemLessThanASecond) {
  testing::TempFolder t;
  const std::string path = t / "plays.csv";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  testing::FakeClock clock;
  PlayLogFile file(path);
  PlayLog log(clock, file);
  log.pass_started({.path = "/m/a.mp4", .playlist = "PRIMARY", .source = "/m"});
  // Real time, not the fake clock: finish() waits up to 500 ms, which leaves as much again for a
  // slow machine.
  const auto from = steady_clock::now();
  log.stopping();
  EXPECT_LT(steady_clock::now() - from, 1s);
  // The row of the stop still goes out once the file system answers.
  const std::string text = read_file(path);
  // The header comes first here too, in the same write as the row.
  EXPECT_EQ(text.substr(0, PLAY_LOG_HEADER.size()), PLAY_LOG_HEADER);
  // Only the end of the row is compared, which leaves out its times and seconds.
  EXPECT_TRUE(text.ends_with(",PRIMARY,/m,/m/a.mp4,stopped\r\n")) << text;
}

TEST(PlayLogSinks, TheMetricsCountTheRowsThatCouldNotBeWritten) {
  testing::TempFolder t;
  testing::LogCapture log;
  testing::FakeClock clock;
  const std::string metrics = t / "corvane.prom";
  // The folder "gone" is never made, so every row is lost; the notifier has no socket and sends
  // nothing.
  RunSinks sinks(clock, metrics, ServiceNotifier(), t / "gone/plays.csv");
  for (int i = 0; i < 2; ++i) {
    sinks.events().pass_started({.path = "/m/a.mp4", .playlist = "PRIMARY", .source = "/m"});
    sinks.events().pass_ended(PassEnd::DONE);
  }
  // The metrics file is written after each item.
  const auto counted = [&] {
    // Reported anew at each poll because the rows are lost on the writer's thread: a metrics file
    // written too early may still say 0 or 1. An item_started opens no pass, so polling adds no
    // rows.
    sinks.events().item_started({.path = "/m/a.mp4", .seconds = 1, .playlist = "PRIMARY"});
    // The line breaks on both sides tie the match to a whole line, so that a value such as 20 does
    // not pass for 2.
    return read_file(metrics).find("\ncorvane_play_log_rows_lost_total 2\n") != std::string::npos;
  };
  EXPECT_TRUE(eventually(counted)) << read_file(metrics);
}

}  // namespace
}  // namespace corvane
