/*
 * Checks previews built from real folders, and the text and JSON made from previews filled in by
 * hand. The PreviewTest fixture writes the files, reads settings through the program's own
 * defaults and config reader, and sets the local time on a fake clock, so a case comes down to a
 * list of sources and a moment. The described and clock_times helpers flatten results into short
 * strings that can be compared as whole lists. The PreviewFormTest tests need no folders and
 * compare the output character by character. The last test runs preview_command as a whole, with
 * string streams and a callback that collects the reported errors.
 */
#include "program/preview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "defaults/defaults.h"
#include "testing/fake_clock.h"
#include "testing/log_capture.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

using namespace std::chrono;
using testing::at;
using Strings = std::vector<std::string>;

// An item as "<play time> <path>", with " (shuffled)" for a shuffled one.
std::string described(const PreviewItem& item) {
  return (item.play_time ? std::to_string(item.play_time->count()) + " s" : "own length") + " " +
         item.path + (item.shuffled ? " (shuffled)" : "");
}

Strings described(const std::vector<PreviewItem>& items) {
  Strings out;
  for (const auto& item : items) out.push_back(described(item));
  return out;
}

// An advert folder as "<minutes> <path>", so a period of 20 minutes starts with "20 ".
Strings described(const std::vector<PreviewAdvert>& adverts) {
  Strings out;
  for (const auto& a : adverts) out.push_back(std::to_string(a.every.count()) + " " + a.path);
  return out;
}

// Hours and minutes without padding: 360 minutes gives "6:0" and 750 gives "12:30". It does
// without the program's own time formatter, so a mistake there cannot hide one in the timetable.
Strings clock_times(const std::vector<minutes>& times) {
  Strings out;
  for (auto t : times) {
    const auto h = duration_cast<hours>(t);
    out.push_back(std::to_string(h.count()) + ":" + std::to_string((t - h).count()));
  }
  return out;
}

// Source folders with files, and settings made from them the way the
// program reads its settings file.
class PreviewTest : public ::testing::Test {
 protected:
  PreviewTest() {
    // The names matter to the cases. notes.txt is expected in no playlist, the dated folder mixes
    // two dates with a plain name, and "two" and "three" differ in size so that mixing them has to
    // repeat a file.
    for (const char* file :
         {"morning/a.mp4", "morning/b.png", "night/n.mp4", "day/d.mp4", "special/s.mp4",
          "ads/ad1.mp4", "ads/ad2.mp4", "dated/24-12-2026 greeting.mp4",
          "dated/25-12-2026 other.mp4", "dated/plain.mp4", "shuffled/c.mp4", "shuffled/a.mp4",
          "shuffled/b.mp4", "two/y.mp4", "two/x.mp4", "three/1.mp4", "three/2.mp4", "three/3.mp4",
          "morning/notes.txt"}) {
      t.write(file);
    }
    // A folder that exists but is empty, for a special source that has nothing to play.
    t.make_folder("nothing");
  }

  // `sources` is taken by value and moved into the document, so a table row keeps its own list and
  // can be used for several builds.
  Config settings(Value::List sources, bool ignore_playing_time = false) const {
    const Value document =
        Value::mapping({{"sources", Value(std::move(sources))},
                        {"ignore_playing_time_if_playlist_is_empty", ignore_playing_time}});
    // The document is laid over the defaults, so a case names just the keys it is about. A source
    // value that cannot be read does not fail here; its error is kept until the playlists are
    // made.
    return read_config(merge_config(document, defaults()));
  }

  std::string path(const std::string& name) const { return t / name; }

  // Googletest makes a new fixture object for each test, so files written by one test are not
  // there for the next.
  testing::TempFolder t;
  testing::LogCapture log;
  testing::FakeClock zone;
};

TEST_F(PreviewTest, BuildsWhatARebuildAtThatMomentWouldPlay) {
  const Value morning =
      Value::mapping({{"path", path("morning")}, {"playing_time", "08:00-12:00"}});
  // The end lies before the start, so this window runs across midnight.
  const Value night = Value::mapping({{"path", path("night")}, {"playing_time", "22:00-06:00"}});
  const Value day = Value::mapping({{"path", path("day")}, {"item_play_duration", 15}});
  const Value special = Value::mapping({{"path", path("special")}, {"special", true}});
  const Value no_special = Value::mapping({{"path", path("nothing")}, {"special", true}});
  const Value ads = Value::mapping({{"path", path("ads")}, {"play_every_minutes", 20}});
  // Half a minute is below the smallest period; the case that uses it expects 1 minute.
  const Value quick_ads = Value::mapping({{"path", path("ads")}, {"play_every_minutes", 0.5}});
  const Value dated = Value::mapping({{"path", path("dated")}});
  const Value shuffled = Value::mapping({{"path", path("shuffled")}, {"shuffle", true}});
  // A text in place of a boolean: the expected items show that "yes" turns shuffling on.
  const Value two = Value::mapping({{"path", path("two")}, {"shuffle", "yes"}});
  const Value three = Value::mapping({{"path", path("three")}});

  const auto a = path("morning/a.mp4");
  const auto b = path("morning/b.png");
  const auto n = path("night/n.mp4");
  // Midnight, then the start and end of both windows in order of time: 6:00 and 22:00 from night,
  // 8:00 and 12:00 from morning.
  const Strings windows = {"0:0", "6:0", "8:0", "12:0", "22:0"};
  // Sources without a playing time still get the rebuild at midnight.
  const Strings midnight = {"0:0"};
  // The window rows fix the edges: 08:00 and 12:00 are both inside 08:00-12:00, and 12:00:30 is
  // already outside. The night window holds at 23:30, 0:00 and 6:00 but not at 6:01. When sources
  // of different length are mixed, the shorter one starts again: a, b with n gives a, n, b, n, and
  // 1, 2, 3 with x, y gives 1, x, 2, y, 3, x.
  const struct {
    const char* name;
    Value::List sources;
    // When true, the windows are set aside if they would leave the playlist empty, as at 14:00
    // between the two.
    bool ignore_playing_time;
    year_month_day date;
    microseconds time;
    const char* playlist;
    // In play order, as `described` writes them. Shuffled items are listed sorted, which is what
    // makes a fixed expectation possible.
    Strings items;
    // Empty also when advert folders are configured but nothing else plays, or when SPECIAL plays.
    Strings adverts;
    Strings rebuilds;
  } cases[] = {
      {"a window at its start",
       {morning, night},
       false,
       2026y / December / 23,
       at(8, 0),
       "PRIMARY",
       {"own length " + a, "own length " + b},
       {},
       windows},
      {"a window at its end",
       {morning, night},
       false,
       2026y / December / 23,
       at(12, 0),
       "PRIMARY",
       {"own length " + a, "own length " + b},
       {},
       windows},
      {"a window just after its end",
       {morning, night},
       false,
       2026y / December / 23,
       at(12, 0, 30),
       "PRIMARY",
       {},
       {},
       windows},
      {"a window across midnight, before it",
       {morning, night},
       false,
       2026y / December / 23,
       at(23, 30),
       "PRIMARY",
       {"own length " + n},
       {},
       windows},
      {"a window across midnight, at midnight",
       {morning, night},
       false,
       2026y / December / 24,
       at(0, 0),
       "PRIMARY",
       {"own length " + n},
       {},
       windows},
      {"a window across midnight, at its end",
       {morning, night},
       false,
       2026y / December / 24,
       at(6, 0),
       "PRIMARY",
       {"own length " + n},
       {},
       windows},
      {"a window across midnight, after its end",
       {morning, night},
       false,
       2026y / December / 24,
       at(6, 1),
       "PRIMARY",
       {},
       {},
       windows},
      {"the fallback when no window is open",
       {morning, night},
       true,
       2026y / December / 23,
       at(14, 0),
       "PRIMARY",
       {"own length " + a, "own length " + n, "own length " + b, "own length " + n},
       {},
       windows},
      {"special content takes over, without adverts",
       {day, special, ads},
       false,
       2026y / December / 23,
       at(10, 0),
       "SPECIAL",
       {"own length " + path("special/s.mp4")},
       {},
       midnight},
      {"an empty special folder leaves primary with its adverts",
       {day, no_special, ads},
       false,
       2026y / December / 23,
       at(10, 0),
       "PRIMARY",
       {"15 s " + path("day/d.mp4")},
       {"20 " + path("ads")},
       midnight},
      {"adverts wait for other content",
       {morning, ads},
       false,
       2026y / December / 23,
       at(14, 0),
       "PRIMARY",
       {},
       {},
       {"0:0", "8:0", "12:0"}},
      {"an advert period below a minute plays every minute",
       {day, quick_ads},
       false,
       2026y / December / 23,
       at(14, 0),
       "PRIMARY",
       {"15 s " + path("day/d.mp4")},
       {"1 " + path("ads")},
       midnight},
      {"a dated file on its date",
       {dated},
       false,
       2026y / December / 24,
       at(10, 0),
       "PRIMARY",
       {"own length " + path("dated/24-12-2026 greeting.mp4"),
        "own length " + path("dated/plain.mp4")},
       {},
       midnight},
      {"a dated file off its date",
       {dated},
       false,
       2026y / December / 23,
       at(10, 0),
       "PRIMARY",
       {"own length " + path("dated/plain.mp4")},
       {},
       midnight},
      {"a shuffled folder is shown sorted",
       {shuffled},
       false,
       2026y / December / 23,
       at(10, 0),
       "PRIMARY",
       {"own length " + path("shuffled/a.mp4") + " (shuffled)",
        "own length " + path("shuffled/b.mp4") + " (shuffled)",
        "own length " + path("shuffled/c.mp4") + " (shuffled)"},
       {},
       midnight},
      {"a shuffled folder keeps the places of its repeats",
       {three, two},
       false,
       2026y / December / 23,
       at(10, 0),
       "PRIMARY",
       {"own length " + path("three/1.mp4"), "own length " + path("two/x.mp4") + " (shuffled)",
        "own length " + path("three/2.mp4"), "own length " + path("two/y.mp4") + " (shuffled)",
        "own length " + path("three/3.mp4"), "own length " + path("two/x.mp4") + " (shuffled)"},
       {},
       midnight},
  };
  for (const auto& c : cases) {
    // Adds the name of the row to a failure message, as the rows share the checks below.
    SCOPED_TRACE(c.name);
    zone.set_local(c.date, c.time);
    // Shuffled orders are drawn at random: a few builds must all agree.
    for (int i = 0; i < 4; ++i) {
      // The settings are read anew in each round, so the playlists are made and shuffled again
      // from the start.
      const Preview p = make_preview(settings(c.sources, c.ignore_playing_time), zone);
      EXPECT_EQ(p.at.date, c.date);
      // The preview keeps the full time of day, so the 30 seconds of 12:00:30 must come back.
      EXPECT_EQ(p.at.time_of_day, c.time);
      EXPECT_EQ(p.playlist, c.playlist);
      EXPECT_EQ(described(p.items), c.items);
      EXPECT_EQ(described(p.adverts), c.adverts);
      EXPECT_EQ(clock_times(p.rebuilds), c.rebuilds);
    }
  }
}

// The primary playlist is built although SPECIAL ends up playing, which is why the dated folder
// still gives its two warnings. The date is the 23rd, so neither dated file fits.
TEST_F(PreviewTest, TheBuildLogsItsUsualLines) {
  zone.set_local(2026y / December / 23, at(10, 0));
  make_preview(settings({Value::mapping({{"path", path("special")}, {"special", true}}),
                         Value::mapping({{"path", path("dated")}})}),
               zone);
  // Compares the warnings alone, as a whole list, so an extra or missing one fails as well.
  EXPECT_EQ(log.messages(spdlog::level::warn),
            (Strings{"Skipping: " + path("dated/24-12-2026 greeting.mp4") +
                         " (reason: filename date ≠ today).",
                     "Skipping: " + path("dated/25-12-2026 other.mp4") +
                         " (reason: filename date ≠ today)."}));
  // The choice is made after both playlists are built, so its line comes last among all levels.
  EXPECT_EQ(log.messages().back(), "Playing SPECIAL playlist instead of everything else.");
}

// 31-04-2026 has the form of a date, but April has 30 days. The file is expected to be left out
// with an error line while its neighbour still plays, and no exception may come out.
TEST_F(PreviewTest, SkipsANameThatIsNoDateAsARunWould) {
  zone.set_local(2026y / December / 23, at(10, 0));
  // Has to be on disk before make_preview runs, as the build lists the folder.
  t.write("bad/31-04-2026 x.mp4");
  t.write("bad/ok.mp4");
  const Preview p = make_preview(settings({Value::mapping({{"path", path("bad")}})}), zone);
  EXPECT_EQ(described(p.items), Strings{"own length " + path("bad/ok.mp4")});
  EXPECT_EQ(log.messages(spdlog::level::err),
            Strings{"Skipping: " + path("bad/31-04-2026 x.mp4") +
                    " (reason: 31-04-2026 is not a calendar date)."});
}

// The first source is good and the second is not, so one usable source must not cover up the
// other's error. The message has to name the key, the source's path and the value as it was
// written.
TEST_F(PreviewTest, FailsAsARunWould) {
  zone.set_local(2026y / December / 23, at(10, 0));
  // A table so that another kind of failure is one more row.
  const struct {
    const char* name;
    Value::List sources;
    std::string message;
  } cases[] = {
      {"a value of a source entry",
       {Value::mapping({{"path", path("day")}}),
        Value::mapping({{"path", path("night")}, {"item_play_duration", "30s"}})},
       "Invalid <item_play_duration> of source " + path("night") +
           ": '30s' is not a whole "
           "number."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      make_preview(settings(c.sources), zone);
      // Reached when nothing was thrown. ADD_FAILURE records the failure and goes on; it does not
      // throw, so the handler below does not run.
      ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Covers what changes the layout: items with and without a play time, shuffled ones, a path that
// appears twice, and two periods whose texts differ in length.
Preview sample() {
  Preview p;
  p.at = LocalTime{2026y / December / 24, at(14, 0)};
  p.playlist = "PRIMARY";
  p.items = {{"/srv/notices/opening.png", seconds(15), false},
             {"/srv/day/a.mp4", std::nullopt, true},
             {"/srv/notices/opening.png", seconds(15), false},
             {"/srv/day/b.mp4", std::nullopt, true}};
  p.adverts = {{"/srv/adverts", minutes(20)}, {"/srv/jingles", minutes(1)}};
  // Given earliest first, as the formatting functions do not sort. The hours convert to minutes
  // without loss.
  p.rebuilds = {minutes(0), hours(6), hours(12)};
  return p;
}

TEST(PreviewFormTest, TextForPeople) {
  // Each block has its own column width. "own length" has 10 characters, so "15 s" is followed by
  // 6 + 2 spaces; "every 20 minutes" has 16 and "every 1 minute" 14, which gives 2 + 2. A period
  // of one also takes the singular.
  EXPECT_EQ(preview_text(sample()),
            "At 2026-12-24 14:00:00 PRIMARY plays, in a loop:\n"
            "  15 s        /srv/notices/opening.png\n"
            "  own length  /srv/day/a.mp4 (shuffled)\n"
            "  15 s        /srv/notices/opening.png\n"
            "  own length  /srv/day/b.mp4 (shuffled)\n"
            "Adverts:\n"
            "  every 20 minutes  /srv/adverts\n"
            "  every 1 minute    /srv/jingles\n"
            "Rebuilds at: 00:00, 06:00, 12:00.\n");

  // The empty form: both lists are missing, so their headings give way to one sentence each.
  Preview empty;
  // The fraction of a second must be dropped, and the month and day must be padded to 03 and 01.
  empty.at = LocalTime{2026y / March / 1, at(23, 59, 7, 250)};
  empty.playlist = "PRIMARY";
  empty.rebuilds = {minutes(0)};
  EXPECT_EQ(preview_text(empty),
            "At 2026-03-01 23:59:07 PRIMARY plays nothing: it is empty.\n"
            "Adverts: none.\n"
            "Rebuilds at: 00:00.\n");
}

TEST(PreviewFormTest, OneJsonDocument) {
  Preview p = sample();
  // The first two items are enough: one has a play time and is not shuffled, the other is the
  // reverse.
  p.items.resize(2);
  p.items[1].path = "/srv/day/caf\xe9.mp4";  // Latin-1, not UTF-8
  // Comparing the whole document also fixes the order of the fields, the indent of two and the
  // final line end. The byte e9 comes out as ef bf bd, which is U+FFFD in UTF-8, and a missing
  // play time as null.
  EXPECT_EQ(preview_json(p),
            "{\n"
            "  \"at\": \"2026-12-24 14:00:00\",\n"
            "  \"playlist\": \"PRIMARY\",\n"
            "  \"items\": [\n"
            "    {\n"
            "      \"path\": \"/srv/notices/opening.png\",\n"
            "      \"play_seconds\": 15,\n"
            "      \"shuffled\": false\n"
            "    },\n"
            "    {\n"
            "      \"path\": \"/srv/day/caf\xef\xbf\xbd.mp4\",\n"
            "      \"play_seconds\": null,\n"
            "      \"shuffled\": true\n"
            "    }\n"
            "  ],\n"
            "  \"adverts\": [\n"
            "    {\n"
            "      \"path\": \"/srv/adverts\",\n"
            "      \"every_minutes\": 20\n"
            "    },\n"
            "    {\n"
            "      \"path\": \"/srv/jingles\",\n"
            "      \"every_minutes\": 1\n"
            "    }\n"
            "  ],\n"
            "  \"rebuilds\": [\n"
            "    \"00:00\",\n"
            "    \"06:00\",\n"
            "    \"12:00\"\n"
            "  ]\n"
            "}\n");

  // Empty lists must stay [] and not turn into null, so that a reader can loop over them without a
  // special case.
  Preview empty;
  empty.at = LocalTime{2026y / December / 24, at(14, 0)};
  empty.playlist = "SPECIAL";
  empty.rebuilds = {minutes(0)};
  EXPECT_EQ(preview_json(empty),
            "{\n  \"at\": \"2026-12-24 14:00:00\",\n  \"playlist\": \"SPECIAL\",\n"
            "  \"items\": [],\n  \"adverts\": [],\n  \"rebuilds\": [\n    \"00:00\"\n  ]\n}\n");
}

TEST(PreviewFormTest, NamesCannotBreakTheTextOrTheJson) {
  Preview p;
  p.at = LocalTime{2026y / December / 24, at(14, 0)};
  p.playlist = "PRIMARY";
  // The first path holds a line break followed by what looks like the time at the start of a log
  // line, then a terminal control sequence. The second holds two bytes that are not UTF-8.
  p.items = {{"/srv/a\n[14:00:00] b\x1b[2J.mp4", std::nullopt, false},
             {"/srv/caf\xe9\xff.mp4", seconds(5), false}};
  p.adverts = {{"/srv/ads\r\x07", minutes(2)}};
  p.rebuilds = {minutes(0)};
  // The text escapes control characters as the log does; other bytes stay.
  EXPECT_EQ(preview_text(p),
            "At 2026-12-24 14:00:00 PRIMARY plays, in a loop:\n"
            "  own length  /srv/a\\n[14:00:00] b\\x1b[2J.mp4\n"
            "  5 s         /srv/caf\xe9\xff.mp4\n"
            "Adverts:\n"
            "  every 2 minutes  /srv/ads\\r\\x07\n"
            "Rebuilds at: 00:00.\n");

  // JSON escapes control characters itself; bytes that are not UTF-8 become
  // U+FFFD, one each.
  const std::string json = preview_json(p);
  EXPECT_NE(json.find(R"("path": "/srv/a\n[14:00:00] b\u001b[2J.mp4")"), std::string::npos) << json;
  // An ordinary literal, as the bytes of U+FFFD have to be given. It stands there twice, once for
  // e9 and once for ff.
  EXPECT_NE(json.find("\"path\": \"/srv/caf\xef\xbf\xbd\xef\xbf\xbd.mp4\""), std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("path": "/srv/ads\r\u0007")"), std::string::npos) << json;
  // A strict reader takes it, and gets the names back.
  nlohmann::json parsed;
  // ASSERT ends the test here on a parse error, since the lookups below need the parsed document.
  ASSERT_NO_THROW(parsed = nlohmann::json::parse(json));
  // Control characters survive the round trip unchanged.
  EXPECT_EQ(parsed["items"][0]["path"], "/srv/a\n[14:00:00] b\x1b[2J.mp4");
  // Replaced bytes do not: the reader gets U+FFFD, and the name on disk cannot be recovered from
  // it.
  EXPECT_EQ(parsed["items"][1]["path"], "/srv/caf\xef\xbf\xbd\xef\xbf\xbd.mp4");
  EXPECT_EQ(parsed["adverts"][0]["path"], "/srv/ads\r\x07");
}

// Runs the command from its arguments to its status. Each row checks all four results, so an error
// that goes to the wrong place fails even when the status is right.
TEST_F(PreviewTest, TheCommandReadsWhenAndReportsWhatFails) {
  // The seconds show where the moment came from: the row without `when` prints 09:15:30, while a
  // given moment ends in :00.
  zone.set_local(2026y / December / 23, at(9, 15, 30));
  const Config good = settings({Value::mapping({{"path", path("day")}})});
  // Building these settings must not throw, though "often" is no number. The error appears in the
  // row that makes a preview and stays out of the one that stops at a bad moment.
  const Config bad =
      settings({Value::mapping({{"path", path("day")}, {"shuffle", true}}),
                Value::mapping({{"path", path("ads")}, {"play_every_minutes", "often"}})});
  const std::string day = path("day/d.mp4");
  // Ends in a line break because preview_command adds one after the message.
  const std::string bad_form =
      "Invalid --preview time \"2026-12-24\": give a local date and time as YYYY-MM-DD HH:MM, "
      "such as 2026-12-24 14:00.\n";
  const struct {
    const char* name;
    // A reference, so `good` and `bad` have to outlive the table.
    const Config& config;
    std::optional<std::string_view> when;
    bool json;
    // The rows give plain numbers and not the named constants, so a change to a constant shows up
    // here.
    int status;
    std::string out;
    std::string err;
    Strings reported;
  } cases[] = {
      {"now",
       good,
       std::nullopt,
       false,
       0,
       "At 2026-12-23 09:15:30 PRIMARY plays, in a loop:\n  own length  " + day +
           "\nAdverts: none.\nRebuilds at: 00:00.\n",
       "",
       {}},
      {"a given moment",
       good,
       "2026-12-24 14:00",
       false,
       0,
       "At 2026-12-24 14:00:00 PRIMARY plays, in a loop:\n  own length  " + day +
           "\nAdverts: none.\nRebuilds at: 00:00.\n",
       "",
       {}},
      {"as JSON",
       good,
       "2026-12-24 14:00",
       true,
       0,
       "{\n  \"at\": \"2026-12-24 14:00:00\",\n  \"playlist\": \"PRIMARY\",\n  \"items\": [\n"
       "    {\n      \"path\": " +
           nlohmann::json(day).dump() +
           ",\n      \"play_seconds\": null,\n"
           "      \"shuffled\": false\n    }\n  ],\n  \"adverts\": [],\n"
           "  \"rebuilds\": [\n    \"00:00\"\n  ]\n}\n",
       "",
       {}},
      {"a bad moment", good, "2026-12-24", false, 2, "", bad_form, {}},
      {"a bad moment comes before bad settings", bad, "2026-12-24", true, 2, "", bad_form, {}},
      {"bad settings",
       bad,
       "2026-12-24 14:00",
       false,
       1,
       "",
       "",
       {"Invalid <play_every_minutes> of source " + path("ads") +
        ": 'often' is not a whole number."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each row, as the checks compare everything that was written.
    std::ostringstream out, err;
    Strings reported;
    // The callback stands in for the program's own reporting and keeps just the message.
    const int status =
        preview_command(c.when, c.json, c.config, zone, out, err, [&](std::exception_ptr e) {
          try {
            // An exception_ptr cannot be read directly; rethrowing it is the way to get at the
            // message.
            std::rethrow_exception(e);
          } catch (const std::exception& error) {
            reported.push_back(error.what());
          }
        });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
    // An empty list here also shows that a bad moment is not reported a second time through the
    // callback.
    EXPECT_EQ(reported, c.reported);
  }
}

}  // namespace
}  // namespace corvane
