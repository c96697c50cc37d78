// Runs the built program with --preview at fixed moments and --check, and
// checks that the days and dates of the source entries decide what plays.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

using testing::is_log_line;
using testing::lines_of;
using testing::Outcome;
using testing::run_corvane;
using testing::TempFolder;
using Strings = std::vector<std::string>;

// Each test writes a settings file into a temporary folder, runs the program on it as a separate
// process and compares its exit status and output with exact expected values. The fixture gives
// each source folder a single media file with its own name, so a file name in the output tells
// which source was chosen. A test calls settings() first and hands the path it returns to run(),
// or to preview(), which adds the JSON parsing. Moments are passed on the command line, so the
// expected playlists do not depend on the day the tests run.
class DaysProgramTest : public ::testing::Test {
 protected:
  DaysProgramTest() {
    for (const char* file :
         {"weekdays/w.mp4", "night/n.mp4", "campaign/c.mp4", "special/s.mp4", "ads/ad.mp4"}) {
      _t.write(file);
    }
  }

  // The body is appended after two complete top-level lines, so it has to start with an unindented
  // key. Every call uses the same file name, so finish the runs with one settings text before
  // asking for the next.
  std::string settings(const std::string& body) {
    return _t.write("settings.yml", "debug: false\nvlc: {path: /bin/true, port: 1}\n" + body);
  }

  Outcome run(const Strings& args, const std::string& settings_path) {
    return run_corvane(args, settings_path, _t.path().string());
  }

  // The playlist, the items' file names and the advert folders' names of
  // a preview as JSON.
  struct Seen {
    std::string playlist;
    Strings items;
    // An advert entry's path is the folder itself, so these are names such as "ads", not file
    // names.
    Strings adverts;
  };
  Seen preview(const std::string& when, const std::string& settings_path) {
    const Outcome o = run({"--preview", when, "--json"}, settings_path);
    // A function that returns a value cannot use ASSERT_EQ, so a failed run goes on to the parse.
    // Empty output then makes the parse throw, which also fails the test.
    EXPECT_EQ(o.status, 0) << o.err;
    const auto report = nlohmann::json::parse(o.out);
    Seen seen{report["playlist"].get<std::string>(), {}, {}};
    for (const auto& item : report["items"]) {
      const std::string path = item["path"].get<std::string>();
      seen.items.push_back(path.substr(path.rfind('/') + 1));
    }
    // Both loops keep the order of the report, so the comparisons in the tests check play order
    // too.
    for (const auto& advert : report["adverts"]) {
      const std::string path = advert["path"].get<std::string>();
      // Takes what follows the last slash. Without a slash, rfind gives npos, and npos + 1 wraps
      // to 0, which keeps the whole text.
      seen.adverts.push_back(path.substr(path.rfind('/') + 1));
    }
    return seen;
  }

  TempFolder _t;
};

// A window past midnight belongs to the day it opens on: the night source, with only fri, plays on
// Saturday at 01:00 but not on Friday at 01:00. Equal start and end dates make a range of one day,
// and on that day the special source replaces the regular ones.
TEST_F(DaysProgramTest, DaysAndDatesDecideWhatPlaysOnEachDay) {
  // 2031-06-13 is a Friday. The start date is a bare YAML date, the end
  // date a quoted text: both are dates.
  const std::string path = settings(
      "sources:\n"
      "  - path: " +
      (_t / "weekdays") +
      "\n    days: [mon, tue, wed, thu, fri]\n"
      "  - path: " +
      (_t / "night") +
      "\n    days: [fri]\n    playing_time: 22:00-02:00\n"
      "  - path: " +
      (_t / "campaign") +
      "\n    start_date: 2031-06-10\n"
      "    end_date: '2031-06-20'\n"
      "  - path: " +
      (_t / "special") +
      "\n    special: true\n    start_date: 2031-06-16\n"
      "    end_date: 2031-06-16\n"
      "  - path: " +
      (_t / "ads") + "\n    play_every_minutes: 30\n    days: [sun, sat]\n");
  struct Case {
    const char* when;
    const char* playlist;
    Strings items;
    Strings adverts;
  };
  // Items follow the order of the sources in the settings: w, n, c. At 02:00 the night window
  // still counts as open, and by 03:00 it is closed. The last row is a Sunday, one of the advert
  // source's days, yet no advert is expected because the playlist is empty.
  const Case cases[] = {
      {"2031-06-09 12:00", "PRIMARY", {"w.mp4"}, {}},                    // Monday, before
      {"2031-06-10 12:00", "PRIMARY", {"w.mp4", "c.mp4"}, {}},           // the first day
      {"2031-06-13 01:00", "PRIMARY", {"w.mp4", "c.mp4"}, {}},           // Thursday's night
      {"2031-06-13 22:00", "PRIMARY", {"w.mp4", "n.mp4", "c.mp4"}, {}},  // Friday's opens
      {"2031-06-14 01:00", "PRIMARY", {"n.mp4", "c.mp4"}, {"ads"}},      // and runs on
      {"2031-06-14 02:00", "PRIMARY", {"n.mp4", "c.mp4"}, {"ads"}},      // to its end
      {"2031-06-14 03:00", "PRIMARY", {"c.mp4"}, {"ads"}},
      {"2031-06-16 12:00", "SPECIAL", {"s.mp4"}, {}},  // its one date
      {"2031-06-17 12:00", "PRIMARY", {"w.mp4", "c.mp4"}, {}},
      {"2031-06-20 23:59", "PRIMARY", {"w.mp4", "n.mp4", "c.mp4"}, {}},  // the last day
      {"2031-06-21 00:30", "PRIMARY", {"n.mp4"}, {"ads"}},               // after it
      {"2031-06-22 12:00", "PRIMARY", {}, {}},                           // nothing at all
  };
  for (const Case& c : cases) {
    // Names the moment in failures raised inside preview() as well, where the row is not visible.
    SCOPED_TRACE(c.when);
    const Seen seen = preview(c.when, path);
    EXPECT_EQ(seen.playlist, c.playlist);
    EXPECT_EQ(seen.items, c.items);
    EXPECT_EQ(seen.adverts, c.adverts);
  }
}

TEST_F(DaysProgramTest, TheFallbackSetsWindowsAsideButNeverDaysOrDates) {
  // Both sources share one window, so outside it the playlist is empty and the fallback applies.
  // If one window were still open, the fallback would have nothing to do.
  const std::string path = settings(
      "ignore_playing_time_if_playlist_is_empty: true\n"
      "sources:\n"
      "  - path: " +
      (_t / "weekdays") +
      "\n    days: [mon, tue, wed, thu, fri]\n"
      "    playing_time: 08:00-10:00\n"
      "  - path: " +
      (_t / "campaign") +
      "\n    end_date: 2031-06-12\n"
      "    playing_time: 08:00-10:00\n");
  struct Case {
    const char* when;
    Strings items;
  };
  // At 12:00 on Wednesday the 11th both windows have closed, so they are ignored and both files
  // return. On Friday the 13th the campaign's end date has passed, which leaves w.mp4. On Sunday
  // the 15th the weekday source is ruled out too, so the list stays empty.
  const Case cases[] = {
      {"2031-06-11 09:00", {"w.mp4", "c.mp4"}},  // inside the windows
      {"2031-06-11 12:00", {"w.mp4", "c.mp4"}},  // outside: the fallback
      {"2031-06-13 12:00", {"w.mp4"}},           // the campaign is over
      {"2031-06-15 12:00", {}},                  // a Sunday: nothing fills it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    EXPECT_EQ(preview(c.when, path).items, c.items);
  }
}

TEST_F(DaysProgramTest, PreviewTextShowsTheDaysChoice) {
  // The two sources have different days, so only the Sunday one may appear. The set duration gives
  // the item a known "5 s" instead of the media's own length.
  const std::string path =
      settings("sources:\n  - path: " + (_t / "weekdays") +
               "\n    days: [sat]\n    item_play_duration: 5\n"
               "  - path: " +
               (_t / "night") + "\n    days: [sun]\n" + "    item_play_duration: 5\n");
  const Outcome o = run({"--preview", "2031-06-15 10:00"}, path);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "At 2031-06-15 10:00:00 PRIMARY plays, in a loop:\n  5 s  " +
                       (_t / "night/n.mp4") + "\nAdverts: none.\nRebuilds at: 00:00.\n");
}

// Days come out in week order without repeats: [fri, mon, wed, mon] reads "mon, wed, fri". Two
// dates read "to", a start alone "from" and an end alone "until". A days key with no value counts
// as not given, so the advert line shows no days.
TEST_F(DaysProgramTest, CheckShowsTheDaysAndDatesOfEachSource) {
  const std::string path = settings(
      "sources:\n"
      "  - path: " +
      (_t / "weekdays") +
      "\n    days: [fri, mon, wed, mon]\n"
      "    start_date: 2031-06-10\n    end_date: 2031-06-20\n    playing_time: 06:00-12:00\n"
      "  - path: " +
      (_t / "night") +
      "\n    start_date: '2031-06-10'\n"
      "  - path: " +
      (_t / "campaign") +
      "\n    end_date: 2031-06-20\n"
      "  - path: " +
      (_t / "special") +
      "\n    special: true\n    days: [sun]\n"
      "  - path: " +
      (_t / "ads") + "\n    play_every_minutes: 30\n    days:\n");
  const Outcome o = run({"--check"}, path);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(lines_of(o.out),
            (Strings{"regular " + (_t / "weekdays") +
                         "; 06:00-12:00; mon, wed, fri; 2031-06-10 to 2031-06-20; 1 file; dated "
                         "for today: none; skipped: none",
                     "regular " + (_t / "night") +
                         "; all day; from 2031-06-10; 1 file; dated for today: none; skipped: none",
                     "regular " + (_t / "campaign") +
                         "; all day; until 2031-06-20; 1 file; dated for today: none; skipped: "
                         "none",
                     "special " + (_t / "special") +
                         "; all day; sun; 1 file; dated for today: none; skipped: none",
                     "advert every 30 minutes " + (_t / "ads") +
                         "; all day; 1 file; dated for today: none; skipped: none"}));
}

TEST_F(DaysProgramTest, ABadDayOrDateIsOneLineNamingTheSourceAndTheValue) {
  const std::string folder = _t / "weekdays";
  struct Case {
    // May hold several keys. The four spaces after a line break keep the next key inside the same
    // source entry.
    const char* values;
    std::string line;
  };
  // Text values are quoted in the message, while numbers and lists are not: 'mon' but 1 and []. A
  // wrong form, such as 2031-6-1 without its zeros, is told apart from a well-formed date that
  // does not exist, such as 2031-02-30. Day names must be in lower case. Dates in the wrong order
  // are reported against end_date.
  const Case cases[] = {
      {"days: mon", "Invalid <days> of source " + folder +
                        ": 'mon' is not a list of day names such as [mon, wed, fri]."},
      {"days: []", "Invalid <days> of source " + folder +
                       ": [] names no day; give some of mon, tue, wed, thu, fri, sat, sun."},
      {"days: [mon, funday]", "Invalid <days> of source " + folder +
                                  ": 'funday' is not one of mon, tue, wed, thu, fri, sat, sun."},
      {"days: [Mon]", "Invalid <days> of source " + folder +
                          ": 'Mon' is not one of mon, tue, wed, thu, fri, sat, sun."},
      {"days: [1]", "Invalid <days> of source " + folder +
                        ": 1 is not one of mon, tue, wed, thu, fri, sat, sun."},
      {"start_date: '2031-02-30'",
       "Invalid <start_date> of source " + folder + ": '2031-02-30' is not a calendar date."},
      {"end_date: '2031-13-01'",
       "Invalid <end_date> of source " + folder + ": '2031-13-01' is not a calendar date."},
      {"start_date: 17-06-2031", "Invalid <start_date> of source " + folder +
                                     ": '17-06-2031' is not a date such as 2031-06-10."},
      {"start_date: 2031-6-1", "Invalid <start_date> of source " + folder +
                                   ": '2031-6-1' is not a date such as 2031-06-10."},
      {"end_date: 20310610",
       "Invalid <end_date> of source " + folder + ": 20310610 is not a date such as 2031-06-10."},
      {"end_date: [2031-06-10]", "Invalid <end_date> of source " + folder +
                                     ": [2031-06-10] is not a date such as 2031-06-10."},
      {"start_date: 2031-06-10\n    end_date: 2031-06-09",
       "Invalid <end_date> of source " + folder +
           ": 2031-06-09 is before its <start_date> 2031-06-10."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    // The second source is valid, so the check has something to report beside the bad entry.
    const std::string path = settings("sources:\n  - path: " + folder + "\n    " + c.values +
                                      "\n  - path: " + (_t / "campaign") + "\n");
    const Outcome check = run({"--check"}, path);
    EXPECT_EQ(check.status, 1);
    // The other source is still checked.
    EXPECT_EQ(lines_of(check.out),
              Strings{"regular " + (_t / "campaign") +
                      "; all day; 1 file; dated for today: none; skipped: none"});
    const Strings lines = lines_of(check.err);
    // Stops here on a wrong count, because the next line reads the first element.
    ASSERT_EQ(lines.size(), 1u) << check.err;
    EXPECT_TRUE(is_log_line(lines[0], c.line)) << lines[0];
    // A preview builds the playlists, and ends with the same line.
    const Outcome preview = run({"--preview", "2031-06-10 12:00"}, path);
    EXPECT_EQ(preview.status, 1);
    // Nothing may reach standard output when the build fails, not even part of a preview.
    EXPECT_EQ(preview.out, "");
    // Calling back() on an empty vector is undefined, so this has to be an ASSERT. Only the last
    // line is compared, which leaves room for log lines written before the failure.
    ASSERT_FALSE(lines_of(preview.err).empty());
    EXPECT_TRUE(is_log_line(lines_of(preview.err).back(), c.line)) << preview.err;
  }
}

}  // namespace
}  // namespace corvane
