/*
 * Runs the folder check in-process on real temporary folders, with a set clock and a captured log,
 * so that lines, problems and warnings can be compared in full. The fixture makes the folders and
 * turns source entries into a Config, which the tests pass to check_source_folders or
 * check_command. The last test gives the same Config to make_preview and compares the two results.
 * The log must be cleared ahead of a call whose messages are compared.
 */
#include "program/check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "defaults/defaults.h"
#include "program/preview.h"
#include "testing/fake_clock.h"
#include "testing/log_capture.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

using namespace std::chrono;
using testing::at;
using Strings = std::vector<std::string>;

// An exception_ptr gives no direct access to its object, so each is rethrown to reach what(). One
// that does not derive from std::exception would escape and fail the test.
Strings messages_of(const std::vector<std::exception_ptr>& problems) {
  Strings out;
  for (const auto& problem : problems) {
    try {
      std::rethrow_exception(problem);
    } catch (const std::exception& e) {
      out.push_back(e.what());
    }
  }
  return out;
}

class SourceCheckTest : public ::testing::Test {
 protected:
  SourceCheckTest() {
    // `day` holds a text file next to its video, and the expected count of 1 shows that it is not
    // listed. In `bad` the 31st is written before the 30th, so the sorted result differs from the
    // order of writing.
    for (const char* file : {"day/d.mp4", "day/notes.txt", "dated/24-12-2026 greeting.mp4",
                             "dated/25-12-2026 other.mp4", "dated/plain.mp4", "ads/a1.mp4",
                             "bad/31-04-2026 x.mp4", "bad/30-02-2026 y.mp4", "bad/ok.mp4"}) {
      t.write(file);
    }
    t.make_folder("empty");
    // Makes 24 December 2026 today: the greeting in `dated` is today's file and the other one
    // belongs to tomorrow.
    zone.set_local(2026y / December / 24, at(14, 0));
  }

  // Lays the document over the defaults, so a test gives just the keys it is about. A None pattern
  // leaves the key out, and the default pattern stays in force.
  Config settings(Value::List sources, Value pattern = Value()) const {
    Value document = Value::mapping({{"sources", Value(std::move(sources))}});
    if (!pattern.is_none()) document.set("filename_with_a_date_pattern", pattern);
    return read_config(merge_config(document, defaults()));
  }

  Strings lines_of(const CheckOutcome& outcome) const {
    Strings out;
    for (const auto& source : outcome.sources) out.push_back(check_line(source));
    return out;
  }

  std::string path(const std::string& name) const { return t / name; }

  testing::TempFolder t;
  testing::LogCapture log;
  testing::FakeClock zone;
};

TEST_F(SourceCheckTest, OneLinePerSourceOrOneProblemEach) {
  const Value day = Value::mapping({{"path", path("day")}, {"playing_time", "22:00-06:00"}});
  const Value empty_special = Value::mapping({{"path", path("empty")}, {"special", true}});
  const Value ads = Value::mapping({{"path", path("ads")}, {"play_every_minutes", 20}});
  const Value dated = Value::mapping({{"path", path("dated")}});
  const Value bad_window = Value::mapping({{"path", path("day")}, {"playing_time", "25:00-26:00"}});
  const Value bad_dates = Value::mapping({{"path", path("bad")}});
  const Value missing = Value::mapping({{"path", path("missing")}});
  // Below one minute: the period is raised to 1 and a warning is logged, so this source passes as
  // "advert every 1 minute" and is no problem.
  const Value quick_ads = Value::mapping({{"path", path("ads")}, {"play_every_minutes", -3}});
  // Problems are expected in the order they are found. In the second case five entries give three
  // lines and two problems, as the bad window and the missing folder drop out. With the pattern
  // that ends in " greeting" the other dated names no longer match, so they count as files but are
  // not skipped, even 31-04-2026. The broken pattern is six characters long, hence offset 6 at its
  // end, and its problem stands before that of the entry.
  const struct {
    const char* name;
    Value::List sources;
    Value pattern;
    Strings lines;
    Strings problems;
    Strings warnings;
  } cases[] = {
      {"every kind of source",
       {day, empty_special, ads, dated},
       Value(),
       {"regular " + path("day") + "; 22:00-06:00; 1 file; dated for today: none; skipped: none",
        "special " + path("empty") + "; all day; 0 files; dated for today: none; skipped: none",
        "advert every 20 minutes " + path("ads") +
            "; all day; 1 file; dated for today: none; skipped: none",
        "regular " + path("dated") +
            "; all day; 3 files; dated for today: 24-12-2026 greeting.mp4; skipped: 25-12-2026 "
            "other.mp4"},
       {},
       {}},
      {"problems do not stop the check",
       {bad_window, day, bad_dates, missing, quick_ads},
       Value(),
       {"regular " + path("day") + "; 22:00-06:00; 1 file; dated for today: none; skipped: none",
        "regular " + path("bad") +
            "; all day; 3 files; dated for today: none; skipped: 30-02-2026 y.mp4, 31-04-2026 "
            "x.mp4",
        "advert every 1 minute " + path("ads") +
            "; all day; 1 file; dated for today: none; skipped: none"},
       {"Invalid <playing_time> of source " + path("day") +
            ": 25:00 in '25:00-26:00' is not a time of day from 00:00 to 23:59.",
        "filesystem error: cannot open folder: No such file or directory [" + path("missing") +
            "]"},
       // Names that give no date are skipped as a run skips them.
       {"Skipping: " + path("bad/30-02-2026 y.mp4") +
            " (reason: 30-02-2026 is not a calendar date).",
        "Skipping: " + path("bad/31-04-2026 x.mp4") +
            " (reason: 31-04-2026 is not a calendar date).",
        "The advert period of " + path("ads") +
            " is -3 minute(s), which is below one minute; playing its files every minute "
            "instead."}},
      {"another date pattern",
       {dated, bad_dates},
       Value(R"(^(\d\d)-(\d\d)-(\d\d\d\d) greeting)"),
       {"regular " + path("dated") +
            "; all day; 3 files; dated for today: 24-12-2026 greeting.mp4; skipped: none",
        "regular " + path("bad") + "; all day; 3 files; dated for today: none; skipped: none"},
       {},
       {}},
      {"a date pattern that does not compile lists no source",
       {dated, bad_window},
       Value("^(\\d\\d"),
       {},
       {"Invalid regular expression '^(\\d\\d': missing closing parenthesis at offset 6.",
        "Invalid <playing_time> of source " + path("day") +
            ": 25:00 in '25:00-26:00' is not a time of day from 00:00 to 23:59."},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The captured log lives as long as the fixture, so messages of the case before would be
    // counted in this one.
    log.clear();
    const CheckOutcome outcome = check_source_folders(settings(c.sources, c.pattern), zone);
    EXPECT_EQ(lines_of(outcome), c.lines);
    EXPECT_EQ(messages_of(outcome.problems), c.problems);
    EXPECT_EQ(log.messages(), c.warnings);
  }
}

TEST_F(SourceCheckTest, TheCommandPrintsTheLinesAndReportsEachProblem) {
  // In the second case the good source is still printed, while the bad duration is reported once
  // and makes the status 1.
  const struct {
    const char* name;
    Value::List sources;
    int status;
    std::string out;
    Strings reported;
  } cases[] = {
      {"all good",
       {Value::mapping({{"path", path("day")}})},
       0,
       "regular " + path("day") + "; all day; 1 file; dated for today: none; skipped: none\n",
       {}},
      {"a problem",
       {Value::mapping({{"path", path("day")}}),
        Value::mapping({{"path", path("ads")}, {"item_play_duration", "1.5"}})},
       1,
       "regular " + path("day") + "; all day; 1 file; dated for today: none; skipped: none\n",
       {"Invalid <item_play_duration> of source " + path("ads") +
        ": '1.5' is not a whole number."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    Strings reported;
    const int status = check_command(settings(c.sources), zone, out, [&](std::exception_ptr e) {
      reported.push_back(messages_of({e}).at(0));
    });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(reported, c.reported);
  }
}

// --check and --preview read a folder by the same rule: the files the
// preview plays are exactly those the check counts and does not skip, for
// every kind of entry and name, sorted or shuffled.
TEST_F(SourceCheckTest, CheckAndPreviewAgreeOnWhichFilesPlay) {
  // `folder.mp4` is a folder despite its name: neither it nor the file within it is to be listed.
  for (const char* name :
       {"mixed/plain.mp4", "mixed/24-12-2026 today.mp4", "mixed/25-12-2026 other.mp4",
        "mixed/31-04-2026 bad.mp4", "mixed/notes.txt", "mixed/folder.mp4/inner.mp4"}) {
    t.write(name);
  }
  const std::string mixed = path("mixed");
  // Further entries with a matching extension: a pipe, a link to a file and a link to nothing. Of
  // the three only the link to a file is to be listed.
  ASSERT_EQ(mkfifo((mixed + "/pipe.mp4").c_str(), 0644), 0);
  std::filesystem::create_symlink(mixed + "/plain.mp4", mixed + "/link.mp4");
  std::filesystem::create_symlink(mixed + "/nowhere.mp4", mixed + "/broken.mp4");
  const std::string bad_line =
      "Skipping: " + mixed + "/31-04-2026 bad.mp4 (reason: 31-04-2026 is not a calendar date).";

  for (const bool shuffle : {false, true}) {
    SCOPED_TRACE(shuffle ? "shuffled" : "sorted");
    const Config config = settings({Value::mapping({{"path", mixed}, {"shuffle", shuffle}})});

    log.clear();
    const CheckOutcome check = check_source_folders(config, zone);
    ASSERT_TRUE(check.problems.empty()) << messages_of(check.problems)[0];
    ASSERT_EQ(check.sources.size(), 1u);
    const SourceCheck& checked = check.sources[0];
    // Three dated names, plain.mp4 and link.mp4; the text file, the folder, the pipe and the
    // broken link are left out.
    EXPECT_EQ(checked.files, 5u);
    EXPECT_EQ(checked.dated, Strings{"24-12-2026 today.mp4"});
    EXPECT_EQ(checked.skipped, (Strings{"25-12-2026 other.mp4", "31-04-2026 bad.mp4"}));
    // The check tells of the bad name only; the build tells of both.
    EXPECT_EQ(log.messages(), Strings{bad_line});

    log.clear();
    const Preview preview = make_preview(config, zone);
    Strings playing;
    for (const auto& item : preview.items) {
      playing.push_back(std::filesystem::path(item.path).filename().string());
    }
    // The same order is expected in both rounds: with shuffle on, the preview's items still have
    // to come in name order, as they are not sorted here.
    EXPECT_EQ(playing, (Strings{"24-12-2026 today.mp4", "link.mp4", "plain.mp4"}));
    Strings skipping;
    for (const auto& message : log.messages()) {
      if (message.starts_with("Skipping: ")) skipping.push_back(message);
    }
    std::sort(skipping.begin(), skipping.end());  // a shuffled folder is told in its order
    EXPECT_EQ(skipping, (Strings{"Skipping: " + mixed +
                                     "/25-12-2026 other.mp4 (reason: filename date ≠ today).",
                                 bad_line}));

    // The two agree file by file.
    EXPECT_EQ(playing.size(), checked.files - checked.skipped.size());
    // 5 files less 2 skipped equals the 3 playing. Equal counts alone could hide a swapped name,
    // so each dated name must play and each skipped one must not.
    for (const auto& name : checked.dated) {
      EXPECT_NE(std::find(playing.begin(), playing.end(), name), playing.end()) << name;
    }
    for (const auto& name : checked.skipped) {
      EXPECT_EQ(std::find(playing.begin(), playing.end(), name), playing.end()) << name;
    }
  }
}

}  // namespace
}  // namespace corvane
