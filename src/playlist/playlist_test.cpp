/*
 * The tests run Playlist against real files in a temporary folder, with a fake clock for the time
 * and a capture for the log lines. A typical test makes folders, turns them into source settings,
 * builds the playlist and compares the item paths and the exact log texts. Since a build reads the
 * clock and the folders again, many tests change one of them and build a second time on the same
 * object. The last tests list the folders on an event loop before the build, one of them while a
 * helper keeps a call on a folder waiting.
 */
#include "playlist/playlist.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "clock/clock_time.h"
#include "errors/error.h"
#include "files/file_name.h"
#include "files/native_path.h"
#include "files/time_limited_call.h"
#include "testing/error_message.h"
#include "testing/fake_clock.h"
#include "testing/log_capture.h"
#include "testing/run_loop.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::hours;
using std::chrono::minutes;
using testing::at;
using Strings = std::vector<std::string>;

// Between a folder and a name in the paths of a listing.
const std::string SEP(1, preferred_separator());

// The dated file names in the tests are written around this day: "14-12-2024" is today,
// "13-12-2024" yesterday and "15-12-2024" tomorrow. Changing it means changing those names and the
// expected skip lines too.
constexpr auto TODAY = 2024y / std::chrono::December / 14;

// Each test gets a fresh fixture, so folder names such as "media" can be used again in another
// test without meeting its files.
class PlaylistTest : public ::testing::Test {
 protected:
  // Noon is the time unless a test sets another. That makes "11:00-13:00" an open window, and
  // "06:00-07:00" and "20:00-21:00" closed ones.
  PlaylistTest() { clock.set_local(TODAY, at(12, 0)); }

  // A folder under the test's root holding empty files of the given names.
  std::string folder(const std::string& name, const Strings& files) {
    const fs::path path = _root / name;
    // A folder that exists already is no error here, so a second call with the same name adds
    // files to it and keeps the old ones.
    fs::create_directories(path);
    // The temporary stream closes at the end of the statement, so each file is complete on disk
    // before the next is made. native_path converts the name, as some tests use names outside
    // ASCII.
    for (const auto& file : files) std::ofstream(path / native_path(file)).put('x');
    return path.string();
  }

  // A source of `path` with the window "HH:MM-HH:MM" when one is given.
  static SourceSettings entry(const std::string& path, const std::string& window = "") {
    SourceSettings e{.path = path};
    if (!window.empty()) {
      // The split goes by position, so the start needs two-digit hours: "22:00-06:00" gives
      // "22:00" from the first five characters and "06:00" from index 6, after the dash.
      e.start_time = parse_clock_time(window.substr(0, 5)).value();
      e.end_time = parse_clock_time(window.substr(6)).value();
    }
    return e;
  }

  // The date pattern and the fallback flag keep their defaults, which means no fallback to closed
  // sources unless a test sets it. The name "P" is the one that the expected log lines contain.
  static PlaylistOptions options(SourceMixing mixing = SourceMixing::ZIP_EQUALLY) {
    PlaylistOptions o;
    o.name = "P";
    // The suffixes are in lower case because file names are lower-cased before the comparison.
    o.allowed_extensions = {".mp4", ".jpg"};
    o.source_mixing_function = mixing;
    return o;
  }

  // Reduces the items to their paths, in order and with repeats, so that a test can compare a
  // whole playlist with one list.
  static Strings paths(const std::vector<PlaylistItem>& items) {
    Strings out;
    for (const auto& item : items) out.emplace_back(item.path);
    return out;
  }

  // Gives the complete list of warnings, so a comparison with it also fails on a warning too many
  // or in the wrong place.
  Strings warnings() const { return log.messages(spdlog::level::warn); }
  Strings infos() const { return log.messages(spdlog::level::info); }

  testing::FakeClock clock;
  testing::LogCapture log;
  testing::TempFolder _temp;
  // Refers into _temp, so it must stay declared after it: members are initialized in the order of
  // declaration.
  const fs::path& _root = _temp.path();
};

TEST_F(PlaylistTest, ConstructionChecksThePatternThenTheMixingRule) {
  // 7 names no mixing rule. The cast is needed to get such a value past the type.
  auto unsupported = options(static_cast<SourceMixing>(7));
  EXPECT_EQ(testing::error_message<ValueError>([&] { Playlist playlist(clock, unsupported); }),
            "Unsupported <source_mixing_function>");
  // Now both settings are wrong, and the error is the one about the pattern, which shows that the
  // pattern is compiled before the rule is chosen. The offset 6 is the length of the pattern,
  // where the closing parenthesis was still awaited.
  unsupported.filename_with_a_date_pattern = "^(\\d\\d";
  EXPECT_EQ(testing::error_message<ValueError>([&] { Playlist playlist(clock, unsupported); }),
            "Invalid regular expression '^(\\d\\d': missing closing parenthesis at offset 6.");

  // Without a build there are no items either, and get_next must answer with nothing instead of
  // indexing an empty list.
  Playlist plain(clock);
  EXPECT_EQ(plain.name, "Untitled");
  EXPECT_TRUE(plain.get_sources().empty());
  EXPECT_TRUE(plain.is_empty());
  EXPECT_EQ(plain.get_next(), std::nullopt);
}

TEST_F(PlaylistTest, AddSourceAppendsInOrderEachAsItsOwnActiveSource) {
  // None of these folders exists. Adding a source does not touch the disk; a build would fail
  // here.
  Playlist playlist(clock, options(), {entry("first")});
  playlist.add_source(std::vector<SourceSettings>{entry("second"), entry("third", "08:00-12:00")});
  const SourceSettings fourth = entry("fourth");
  playlist.add_source(fourth);
  playlist.add_source(fourth);
  Strings added;
  for (const auto& source : playlist.get_sources()) {
    added.push_back(source->path);
    // No check_sources has run yet, so this is the state in which a source starts.
    EXPECT_TRUE(source->active);
  }
  EXPECT_EQ(added, (Strings{"first", "second", "third", "fourth", "fourth"}));
  EXPECT_EQ(playlist.get_sources()[2]->start_time, hours(8));
  // Compares the pointers: the same settings added twice make two Source objects, each with its
  // own flags.
  EXPECT_NE(playlist.get_sources()[3], playlist.get_sources()[4]);
}

TEST_F(PlaylistTest, WindowsDecideWhichSourcesAreTaken) {
  // Both ends of a window belong to it, to the microsecond: "08:00-12:00" is open at 12:00:00 and
  // closed one microsecond later. An end before the start runs over midnight, so "22:00-06:00" is
  // open at 23:00, 00:00 and 03:00. Equal ends mean the whole day, which is why "08:00-08:00" is
  // open at 07:59:59. An end of 00:00 is the coming midnight, already past at 00:00:30.
  struct Case {
    std::string window;
    std::chrono::microseconds now;
    bool active;
  } cases[] = {
      {"08:00-12:00", at(12, 0, 0), true},   {"08:00-12:00", at(12, 0, 0, 1), false},
      {"08:00-12:00", at(12, 0, 30), false}, {"08:00-12:00", at(7, 59, 59, 999999), false},
      {"12:00-20:00", at(12, 0, 30), true},  {"22:00-06:00", at(23, 0), true},
      {"22:00-06:00", at(3, 0), true},       {"22:00-06:00", at(0, 0), true},
      {"22:00-06:00", at(12, 0), false},     {"08:00-08:00", at(12, 0), true},
      {"08:00-08:00", at(7, 59, 59), true},  {"00:00-01:00", at(0, 0), true},
      {"23:00-00:00", at(0, 0, 30), false},
  };
  const std::string windowed = folder("windowed", {"w.mp4"});
  const std::string always = folder("always", {"a.mp4"});
  for (const auto& c : cases) {
    Playlist playlist(clock, options(), {entry(windowed, c.window), entry(always)});
    // The time is set after the playlist is made, so the expected flags can come only from the
    // clock reading inside the build.
    clock.set_local(TODAY, c.now);
    playlist.build();
    const std::string trace = c.window + " at " + std::to_string(c.now.count());
    EXPECT_EQ(playlist.get_sources()[0]->active, c.active) << trace;
    EXPECT_TRUE(playlist.get_sources()[1]->active) << trace;
    const Strings expected = c.active ? Strings{windowed + SEP + "w.mp4", always + SEP + "a.mp4"}
                                      : Strings{always + SEP + "a.mp4"};
    EXPECT_EQ(paths(playlist.get_items()), expected) << trace;
    // A fatal check, unlike the others: it ends the test at the first case with a wrong number of
    // sources.
    ASSERT_EQ(playlist.get_active_sources().size(), c.active ? 2u : 1u) << trace;
  }
}

TEST_F(PlaylistTest, RebuildScheduleHoldsEveryWindowBoundaryOnce) {
  // Four sources give five times: 12:00 ends one window and starts the next but is listed once,
  // the source without a window adds nothing, and 06:00 comes first although its window starts at
  // 22:00.
  Playlist playlist(clock, options(),
                    {entry("a", "08:00-12:00"), entry("b", "12:00-20:00"), entry("c"),
                     entry("d", "22:00-06:00")});
  EXPECT_EQ(playlist.get_rebuild_schedule(),
            (std::vector<minutes>{hours(6), hours(8), hours(12), hours(20), hours(22)}));
  // Closed windows count as well as open ones.
  clock.set_local(TODAY, at(21, 0));
  playlist.check_sources();
  EXPECT_FALSE(playlist.get_sources()[0]->active);
  EXPECT_EQ(playlist.get_rebuild_schedule().size(), 5u);

  // Start and end fall together here, so even a whole-day window leaves one time in the schedule.
  Playlist midnight(clock, options(), {entry("a", "00:00-00:00"), entry("b")});
  EXPECT_EQ(midnight.get_rebuild_schedule(), std::vector<minutes>{hours(0)});
  EXPECT_TRUE(Playlist(clock, options(), {entry("a")}).get_rebuild_schedule().empty());
}

TEST_F(PlaylistTest, FilesAreSortedByteByByteAndFilteredBySuffix) {
  const std::string media =
      folder("media", {"b.mp4", "C.mp4", "a.JPG", "9.mp4", "10.mp4", "notes.txt", "\xc3\xa9.mp4"});
  // A folder whose name ends in an allowed suffix must not become an item.
  fs::create_directory(fs::path(media) / "sub.mp4");
  Playlist playlist(clock, options(), {entry(media)});
  playlist.build();
  // Byte order puts "10" before "9" because '1' is less than '9', then upper case before lower
  // case, and the two-byte "é" last. "a.JPG" passes the suffix check through its lower-cased name,
  // while its path keeps the real spelling.
  EXPECT_EQ(paths(playlist.get_items()),
            (Strings{media + SEP + "10.mp4", media + SEP + "9.mp4", media + SEP + "C.mp4",
                     media + SEP + "a.JPG", media + SEP + "b.mp4", media + SEP + "\xc3\xa9.mp4"}));
  EXPECT_TRUE(warnings().empty());
}

TEST_F(PlaylistTest, DatedFilesPlayOnTheirDateOnly) {
  const std::string media =
      folder("media", {"14-12-2024 promo.mp4", "15-12-2024 promo.mp4", "13-12-2024.jpg",
                       "2024-12-14 year first.mp4", "4-12-2024 one digit.mp4", "plain.mp4",
                       "\u0661\u0664-\u0661\u0662-\u0662\u0660\u0662\u0664.mp4"});
  Playlist playlist(clock, options(SourceMixing::CHAIN), {entry(media)});
  playlist.build();
  // The names that start with the year or with a one-digit day do not match the pattern, so they
  // count as undated and play on any date. Otherwise "4-12-2024" would be skipped today.
  EXPECT_EQ(
      paths(playlist.get_items()),
      (Strings{media + SEP + "14-12-2024 promo.mp4", media + SEP + "2024-12-14 year first.mp4",
               media + SEP + "4-12-2024 one digit.mp4", media + SEP + "plain.mp4",
               media + SEP + "\u0661\u0664-\u0661\u0662-\u0662\u0660\u0662\u0664.mp4"}));
  EXPECT_EQ(warnings(),
            (Strings{"Skipping: " + media + SEP + "13-12-2024.jpg (reason: filename date ≠ today).",
                     "Skipping: " + media + SEP +
                         "15-12-2024 promo.mp4 (reason: filename date ≠ today)."}));

  // The next day, yesterday's file is skipped and tomorrow's plays.
  log.clear();
  clock.set_local(2024y / std::chrono::December / 15, at(0, 0));
  playlist.build();
  EXPECT_EQ(paths(playlist.get_items()).front(), media + SEP + "15-12-2024 promo.mp4");
  // The three are the files of the 13th and the 14th and the one in Arabic-Indic digits. Those
  // digits also spell 14-12-2024 and are read as a date, so that file played yesterday and is
  // skipped now.
  EXPECT_EQ(warnings().size(), 3u);
}

TEST_F(PlaylistTest, NameWithoutACalendarDateIsSkippedAndTheRestPlays) {
  // Each name has the shape of a date but names no day: 31 April, 29 February outside a leap year,
  // day 0, month 0, month 13 and year 0. The last needs its own case because std::chrono itself
  // accepts year 0.
  const std::string cases[] = {"31-04-2024", "29-02-2023", "00-01-2024",
                               "01-00-2024", "01-13-2024", "01-01-0000"};
  for (const auto& date : cases) {
    SCOPED_TRACE(date);
    log.clear();
    // The folder bears the date as well, yet "a.mp4" and "z.mp4" in it play: the pattern is
    // matched against the file name, not the whole path.
    const std::string media = folder(date, {"a.mp4", date + " clip.mp4", "z.mp4"});
    Playlist playlist(clock, options(), {entry(media)});
    playlist.build();
    EXPECT_EQ(paths(playlist.get_items()), (Strings{media + SEP + "a.mp4", media + SEP + "z.mp4"}));
    EXPECT_EQ(log.messages(spdlog::level::err),
              Strings{"Skipping: " + media + SEP + "" + date + " clip.mp4 (reason: " + date +
                      " is not a calendar date)."});
    // A rebuild skips it again, with the line again.
    playlist.build();
    EXPECT_EQ(playlist.get_items().size(), 2u);
    EXPECT_EQ(log.messages(spdlog::level::err).size(), 2u);
  }
  // The counterpart to "29-02-2023": in a leap year the same day exists, and on that day the file
  // plays.
  clock.set_local(2024y / std::chrono::February / 29, at(9, 0));
  Playlist leap(clock, options(), {entry(folder("leap", {"29-02-2024.mp4"}))});
  leap.build();
  EXPECT_EQ(leap.get_items().size(), 1u);
}

TEST_F(PlaylistTest, SkippedFilesAreToldInListingOrderAndCountedAtEachBuild) {
  const std::string media =
      folder("media", {"a.mp4", "13-12-2024 old.mp4", "14-13-2024 bad.mp4", "15-12-2024 new.mp4"});
  const std::string closed = folder("closed", {"01-01-2020 x.mp4"});
  auto o = options();
  o.ignore_playing_time_if_empty = true;
  Playlist playlist(clock, o, {entry(media), entry(closed, "20:00-21:00")});
  EXPECT_EQ(playlist.skipped_for_date(), 0u);
  EXPECT_EQ(playlist.skipped_for_bad_name(), 0u);

  playlist.build();
  using testing::LogRecord;
  // The empty logger name stands for the general log, so comparing whole records checks the level,
  // the log and the text together.
  const auto general = [](spdlog::level::level_enum level, std::string message) {
    return LogRecord{level, "", std::move(message)};
  };
  const std::vector<LogRecord> told = {
      general(spdlog::level::warn,
              "Skipping: " + media + SEP + "13-12-2024 old.mp4 (reason: filename date ≠ today)."),
      general(spdlog::level::err,
              "Skipping: " + media + SEP +
                  "14-13-2024 bad.mp4 (reason: 14-13-2024 is not a calendar date)."),
      general(spdlog::level::warn,
              "Skipping: " + media + SEP + "15-12-2024 new.mp4 (reason: filename date ≠ today)."),
  };
  // Kept in a variable so that both iterators below come from the same vector. The skip lines come
  // first because the files are judged before the built playlist is logged.
  auto records = log.records();
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(std::vector<LogRecord>(records.begin(), records.begin() + 3), told);
  // The files of the 13th and the 15th. "closed" is not read at noon, and since "a.mp4" plays
  // there is no fallback that would read it.
  EXPECT_EQ(playlist.skipped_for_date(), 2u);
  EXPECT_EQ(playlist.skipped_for_bad_name(), 1u);

  // The counts add up over builds.
  playlist.build();
  EXPECT_EQ(playlist.skipped_for_date(), 4u);
  EXPECT_EQ(playlist.skipped_for_bad_name(), 2u);

  // A fallback build counts the files of both of its passes, and the source
  // outside its window only in the second.
  const std::string dated = folder("dated", {"13-12-2024 old.mp4"});
  Playlist fallback(clock, o, {entry(dated), entry(closed, "20:00-21:00")});
  fallback.build();
  EXPECT_TRUE(fallback.is_empty());
  // The first pass skips the one file in "dated". The second takes both sources and skips that
  // file again and the one in "closed", which makes 1 + 2 = 3.
  EXPECT_EQ(fallback.skipped_for_date(), 3u);
  EXPECT_EQ(fallback.skipped_for_bad_name(), 0u);
}

TEST_F(PlaylistTest, NamesThatThePatternCannotDateAreSkippedEachWithItsReason) {
  const std::string media = folder("media", {"14-12 x.mp4", "ab-12-2024.mp4", "x.mp4"});
  const std::string file = media + SEP + "";
  // All three patterns compile, so the constructor accepts them and the trouble shows only at a
  // file that matches. They have too few groups, an optional year group that stays unset, and
  // groups that also take letters. Files that do not match count as undated and play.
  struct Case {
    std::string pattern;
    Strings errors;
    Strings items;
  } cases[] = {
      {R"(^(\d\d)-(\d\d).*)",
       {"Skipping: " + file +
        "14-12 x.mp4 (reason: the date pattern '^(\\d\\d)-(\\d\\d).*' has 2 group(s); it "
        "needs the day, month and year in groups 1 to 3)."},
       {file + "ab-12-2024.mp4", file + "x.mp4"}},
      {R"(^(\d\d)-(\d\d)(?:-(\d{4}))?.*)",
       {"Skipping: " + file +
        "14-12 x.mp4 (reason: group 3 (year) of the date pattern takes no part in the match)."},
       {file + "ab-12-2024.mp4", file + "x.mp4"}},
      {R"(^(..)-(..)-(....).*)",
       {"Skipping: " + file +
        "ab-12-2024.mp4 (reason: the day in group 1 of the date pattern is 'ab', not a number)."},
       {file + "14-12 x.mp4", file + "x.mp4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    log.clear();
    auto o = options();
    o.filename_with_a_date_pattern = c.pattern;
    Playlist playlist(clock, o, {entry(media)});
    playlist.build();
    EXPECT_EQ(log.messages(spdlog::level::err), c.errors);
    EXPECT_EQ(paths(playlist.get_items()), c.items);
  }
}

TEST_F(PlaylistTest, ANameThatHitsTheMatchLimitIsSkippedAndTheRestPlays) {
  const std::string name(60, 'a');
  const std::string media = folder("media", {name + ".mp4", "x.mp4"});
  auto o = options();
  // The name is 60 times "a" and then ".mp4", so the end anchor can never hold. The engine may
  // split the run into "a" and "aa" in over two trillion ways and reaches its match limit first.
  // "x.mp4" fails at its first letter and plays as undated.
  o.filename_with_a_date_pattern = R"(^(\d*)(\d*)(\d*)(a|aa)+$)";
  Playlist playlist(clock, o, {entry(media)});
  playlist.build();
  EXPECT_EQ(paths(playlist.get_items()), Strings{media + SEP + "x.mp4"});
  EXPECT_EQ(log.messages(spdlog::level::err),
            Strings{"Skipping: " + media + SEP + "" + name +
                    ".mp4 (reason: the date pattern could not be matched: match limit exceeded)."});
}

TEST_F(PlaylistTest, ShuffleKeepsEveryFileOnceAndDrawsAnewEachBuild) {
  Strings names;
  for (int i = 0; i < 40; ++i) names.push_back("clip" + std::to_string(i) + ".mp4");
  const std::string media = folder("media", names);
  Playlist playlist(clock, options(), {SourceSettings{.path = media, .shuffle = true}});
  std::set<Strings> orders;
  for (int build = 0; build < 4; ++build) {
    playlist.build();
    Strings got = paths(playlist.get_items());
    orders.insert(got);
    // Sorting both sides removes the order from the comparison, which leaves the check that no
    // file is lost or doubled. The order itself was stored before.
    std::sort(got.begin(), got.end());
    Strings expected;
    for (const auto& name : names) expected.push_back(media + SEP + "" + name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
  }
  // Four equal draws of 40 files would happen once in (40!)^3 runs.
  EXPECT_GT(orders.size(), 1u);
}

TEST_F(PlaylistTest, ZipEquallyRepeatsShorterSourcesAndLogsOneEntry) {
  const std::string a = folder("A", {"a1.mp4", "a2.mp4", "a3.mp4"});
  const std::string b = folder("B", {"b1.mp4"});
  Playlist playlist(clock, options(), {entry(a), entry(b)});
  playlist.build();
  // The lists take turns until the longest is used up, and the shorter one starts again: three
  // rounds of one file from each folder give six items.
  EXPECT_EQ(paths(playlist.get_items()),
            (Strings{a + SEP + "a1.mp4", b + SEP + "b1.mp4", a + SEP + "a2.mp4", b + SEP + "b1.mp4",
                     a + SEP + "a3.mp4", b + SEP + "b1.mp4"}));
  EXPECT_EQ(playlist.get_items()[1].source, playlist.get_sources()[1]);
  // The head line counts the 4 files found, not the 6 items that zipping makes of them. The items
  // follow in the same log entry, each after a line break and a tab.
  EXPECT_EQ(infos(), Strings{"Playlist P has been built from 2 source(s) and 4 file(s).\n\t" + a +
                             SEP + "a1.mp4\n\t" + b + SEP + "b1.mp4\n\t" + a + SEP + "a2.mp4\n\t" +
                             b + SEP + "b1.mp4\n\t" + a + SEP + "a3.mp4\n\t" + b + SEP + "b1.mp4"});
  EXPECT_EQ(log.records().front().logger, "");  // the general log, not the program logger
}

TEST_F(PlaylistTest, ChainPutsTheSourcesOneAfterAnother) {
  const std::string a = folder("A", {"a1.mp4", "a2.mp4", "a3.mp4"});
  const std::string b = folder("B", {"b1.mp4"});
  // The same folders as in the zip test, now with four items: chaining repeats nothing.
  Playlist playlist(clock, options(SourceMixing::CHAIN), {entry(a), entry(b)});
  playlist.build();
  EXPECT_EQ(infos(), Strings{"Playlist P has been built from 2 source(s) and 4 file(s).\n\t" + a +
                             SEP + "a1.mp4\n\t" + a + SEP + "a2.mp4\n\t" + a + SEP + "a3.mp4\n\t" +
                             b + SEP + "b1.mp4"});
}

TEST_F(PlaylistTest, EmptySourcesCountButAddNoItems) {
  const std::string a = folder("A", {"a1.mp4", "a2.mp4", "a3.mp4"});
  // Its only file has no allowed suffix, so the source is open but gives an empty list. Zipping
  // must pass over it rather than try to repeat it, and the head line still counts it as a source.
  const std::string b = folder("B", {"readme.txt"});
  Playlist playlist(clock, options(), {entry(a), entry(b)});
  playlist.build();
  EXPECT_EQ(paths(playlist.get_items()),
            (Strings{a + SEP + "a1.mp4", a + SEP + "a2.mp4", a + SEP + "a3.mp4"}));
  ASSERT_EQ(infos().size(), 1u);
  EXPECT_EQ(infos()[0].substr(0, infos()[0].find('\n')),
            "Playlist P has been built from 2 source(s) and 3 file(s).");
}

TEST_F(PlaylistTest, LogEntryTakesFileNamesVerbatim) {
  // The name holds placeholders of both formatting styles. It must reach the log as an argument,
  // not as part of a format string, or it would be expanded.
  const std::string media = folder("media", {"{} 100%s {0}.mp4"});
  Playlist playlist(clock, options(), {entry(media)});
  playlist.build();
  EXPECT_EQ(infos(), Strings{"Playlist P has been built from 1 source(s) and 1 file(s).\n\t" +
                             media + SEP + "{} 100%s {0}.mp4"});
}

TEST_F(PlaylistTest, ControlCharactersInFileNamesAreEscapedInsideTheirOwnLine) {
  if (current_platform() == Platform::WINDOWS) {
    GTEST_SKIP() << "Windows allows no control characters or ':' in file names";
  }
  // Names with a line break, an escape character and a carriage return. Written raw, the first
  // would spread over two lines and look like a log entry of its own. The third has a past date,
  // so the skip warning is covered as well as the list of items.
  const std::string media = folder(
      "media", {"a\n[12:00:00] Corvane stopped.mp4", "b\x1b[2J\r.jpg", "01-01-2020 c\n.mp4"});
  Playlist playlist(clock, options(), {entry(media)});
  playlist.build();
  EXPECT_EQ(warnings(), Strings{"Skipping: " + media + SEP +
                                "01-01-2020 c\\n.mp4 (reason: filename date \u2260 today)."});
  EXPECT_EQ(infos(),
            Strings{"Playlist P has been built from 1 source(s) and 2 file(s).\n\t" + media + SEP +
                    "a\\n[12:00:00] Corvane stopped.mp4\n\t" + media + SEP + "b\\x1b[2J\\r.jpg"});
  // The items themselves keep their real names.
  EXPECT_EQ(paths(playlist.get_items()), (Strings{media + SEP + "a\n[12:00:00] Corvane stopped.mp4",
                                                  media + SEP + "b\x1b[2J\r.jpg"}));
}

TEST_F(PlaylistTest, EmptyBuildWarnsAndFallsBackOnlyWhenAllowed) {
  Playlist bare(clock, options());
  bare.build();
  EXPECT_TRUE(bare.is_empty());
  EXPECT_EQ(warnings(), Strings{"Playlist P is empty."});

  log.clear();
  auto fallback = options();
  fallback.ignore_playing_time_if_empty = true;
  Playlist none(clock, fallback);
  none.build();
  // The second pass runs once and does not fall back again, and the playlist is called empty only
  // after it.
  EXPECT_EQ(warnings(),
            (Strings{"Building playlist P while ignoring <playing_time> of the sources.",
                     "Playlist P is empty."}));
  EXPECT_TRUE(infos().empty());
}

TEST_F(PlaylistTest, FallbackBuildsFromAllSourcesWhenEveryWindowIsClosed) {
  const std::string a = folder("A", {"a1.mp4", "a2.mp4"});
  const std::string b = folder("B", {"b1.mp4"});
  auto o = options();
  o.ignore_playing_time_if_empty = true;
  Playlist playlist(clock, o, {entry(a, "06:00-07:00"), entry(b, "20:00-21:00")});
  playlist.build();
  // Both windows are closed at noon, so these items come from the second pass, which mixes by the
  // same rule: "b1.mp4" repeats beside the two files of A.
  EXPECT_EQ(paths(playlist.get_items()), (Strings{a + SEP + "a1.mp4", b + SEP + "b1.mp4",
                                                  a + SEP + "a2.mp4", b + SEP + "b1.mp4"}));
  EXPECT_EQ(warnings(),
            Strings{"Building playlist P while ignoring <playing_time> of the sources."});
  ASSERT_EQ(infos().size(), 1u);
  EXPECT_EQ(infos()[0].substr(0, infos()[0].find('\n')),
            "Playlist P has been built from 2 source(s) and 3 file(s).");
  // The flags still show the clock.
  EXPECT_FALSE(playlist.get_sources()[0]->active);

  // Without the flag the same playlist stays empty.
  log.clear();
  Playlist strict(clock, options(), {entry(a, "06:00-07:00"), entry(b, "20:00-21:00")});
  strict.build();
  EXPECT_TRUE(strict.is_empty());
  EXPECT_EQ(warnings(), Strings{"Playlist P is empty."});
}

TEST_F(PlaylistTest, FallbackWithNothingToPlayNamesSkippedFilesInEachPass) {
  const std::string open = folder("open", {"01-01-2024 old.mp4"});
  const std::string closed = folder("closed", {"02-01-2024 old.mp4"});
  auto o = options();
  o.ignore_playing_time_if_empty = true;
  Playlist playlist(clock, o, {entry(open, "11:00-13:00"), entry(closed, "20:00-21:00")});
  playlist.build();
  EXPECT_TRUE(playlist.is_empty());
  // The open folder's file is named twice because each pass judges the folder anew. The closed
  // folder's file appears in the second pass only.
  EXPECT_EQ(
      warnings(),
      (Strings{"Skipping: " + open + SEP + "01-01-2024 old.mp4 (reason: filename date ≠ today).",
               "Building playlist P while ignoring <playing_time> of the sources.",
               "Skipping: " + open + SEP + "01-01-2024 old.mp4 (reason: filename date ≠ today).",
               "Skipping: " + closed + SEP + "02-01-2024 old.mp4 (reason: filename date ≠ today).",
               "Playlist P is empty."}));
}

TEST_F(PlaylistTest, GetNextCyclesAndRestartsAfterEachBuild) {
  const std::string media = folder("media", {"a.mp4", "b.mp4", "c.mp4"});
  Playlist playlist(clock, options(), {entry(media)});
  playlist.build();
  Strings handed;
  // Five calls on three items run past the end once: a, b, c, a, b. The next would be "c.mp4".
  for (int i = 0; i < 5; ++i) handed.emplace_back(playlist.get_next()->path);
  EXPECT_EQ(handed, (Strings{media + SEP + "a.mp4", media + SEP + "b.mp4", media + SEP + "c.mp4",
                             media + SEP + "a.mp4", media + SEP + "b.mp4"}));

  fs::remove(fs::path(media) / "a.mp4");
  playlist.build();
  // The rebuild starts at the first item again. A position kept from before, index 2, would lie
  // outside the new list of two.
  EXPECT_EQ(playlist.get_next()->path, media + SEP + "b.mp4");
  EXPECT_EQ(playlist.get_next()->path, media + SEP + "c.mp4");
  EXPECT_EQ(playlist.get_next()->path, media + SEP + "b.mp4");

  fs::remove(fs::path(media) / "b.mp4");
  fs::remove(fs::path(media) / "c.mp4");
  playlist.build();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(playlist.get_next(), std::nullopt);
}

TEST_F(PlaylistTest, ItemsStayValidAfterRebuildsAndThePlaylistsEnd) {
  const std::string media = folder("media", {"a.mp4", "b.mp4"});
  std::optional<PlaylistItem> kept;
  std::vector<PlaylistItem> all;
  {
    Playlist playlist(
        clock, options(),
        {SourceSettings{.path = media, .item_play_duration = std::chrono::seconds(7)}});
    playlist.build();
    // Both this item and the list below are copies, so the rebuilds that replace the playlist's
    // own items do not change them.
    kept = playlist.get_next();
    all = playlist.get_items();
    fs::remove(fs::path(media) / "a.mp4");
    for (int i = 0; i < 3; ++i) playlist.build();
    // Rebuilding keeps the Source objects, so an item from an earlier build still points to the
    // same one as the playlist.
    EXPECT_EQ(kept->source, playlist.get_sources()[0]);
    EXPECT_EQ(paths(playlist.get_items()), Strings{media + SEP + "b.mp4"});
  }
  EXPECT_EQ(kept->path, media + SEP + "a.mp4");
  // The playlist is gone by now. The item shares ownership of its source, which keeps the settings
  // readable.
  EXPECT_EQ(kept->source->item_play_duration, std::chrono::seconds(7));
  EXPECT_EQ(paths(all), (Strings{media + SEP + "a.mp4", media + SEP + "b.mp4"}));
}

TEST_F(PlaylistTest, FolderThatCannotBeListedFailsTheBuild) {
  const std::string gone = folder("gone", {"b.mp4"});
  Playlist playlist(clock, options(), {entry(folder("media", {"a.mp4"})), entry(gone)});
  playlist.build();
  ASSERT_FALSE(playlist.is_empty());
  fs::remove_all(gone);
  // Written out instead of using EXPECT_THROW because the error must also name the folder that
  // failed.
  try {
    playlist.build();
    ADD_FAILURE() << "built";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.path1(), gone);
  }
  // The items of the first build, "a.mp4" included, must not remain after a failed one.
  EXPECT_TRUE(playlist.is_empty());
}

// Holds a call on `folder` until it goes out of scope, so that the folder
// counts as one whose listing did not finish in time.
class HungFolder {
 public:
  explicit HungFolder(const std::string& folder) {
    try {
      // The job blocks, so the call gives up after 50 ms and the constructor returns while the job
      // still waits. A later listing of the same folder then fails with this call's name and
      // limit, which is where "the listing did not finish within 0.05 seconds" in the expected
      // lines comes from.
      call_with_time_limit(
          folder, "listing",
          [state = _state] {
            std::unique_lock lock(state->mutex);
            // The condition is checked before waiting and after each wake-up, so neither a release
            // that came first nor a spurious wake-up goes wrong.
            state->opened.wait(lock, [&] { return state->open; });
            return 0;
          },
          std::chrono::milliseconds(50));
    } catch (const FileSystemTimeout&) {
    }
  }
  // Releases the job but does not wait for its end, so the job may still be running when this
  // object is gone.
  ~HungFolder() {
    std::lock_guard lock(_state->mutex);
    _state->open = true;
    _state->opened.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  };
  // Shared with the job, which holds its own pointer: the mutex and the condition must live until
  // the job has left them, even after the destructor.
  std::shared_ptr<State> _state = std::make_shared<State>();
};

// The builds that follow a listing ahead take the folders as they were
// then; a folder that did not answer in time plays as empty, said in the
// warning that the folder watches also give, until the first build is over.
TEST_F(PlaylistTest, FoldersListedAheadAreNotReadAgainAndOneThatHangsPlaysAsEmpty) {
  const std::string fine = folder("fine", {"x.mp4"});
  const std::string hung = folder("hung", {"h.mp4"});
  // Must exist before the listing ahead starts, and stays until the end of the test. The folder
  // itself can be read; only the call on it hangs.
  const HungFolder stuck(hung);
  Playlist p(clock, options(), {entry(fine), entry(hung)});
  asio::io_context context;
  testing::run_until_finished(context, p.list_folders_ahead());
  // Adds a file after the listing, which the next builds must not see.
  folder("fine", {"y.mp4"});

  p.build();
  EXPECT_EQ(paths(p.get_items()), Strings{fine + SEP + "x.mp4"});
  EXPECT_EQ(warnings(),
            Strings{hung + " is missing or unreadable (the listing did not finish "
                           "within 0.05 seconds); it plays as empty until it is back."});

  // Later the folder watches tell of it; the build only in a debug line.
  log.clear();
  // From here on the same unfinished listing, still kept from before, is told at debug level
  // instead of as a warning.
  p.count_missing_folders_as_empty();
  p.build();
  EXPECT_EQ(warnings(), Strings{});
  EXPECT_EQ(log.messages(spdlog::level::debug),
            Strings{"Cannot list " + hung +
                    " (the listing did not finish within 0.05 seconds); it counts as empty."});

  // Without the listings ahead, the build reads the folders itself (the
  // shorter folder's file repeats, as zipping equally does).
  p.forget_listings();
  // The call on the hung folder is still waiting, yet "h.mp4" turns up: without a listing ahead
  // the build reads the folder directly on this thread, where no time limit applies.
  p.build();
  EXPECT_EQ(paths(p.get_items()), (Strings{fine + SEP + "x.mp4", hung + SEP + "h.mp4",
                                           fine + SEP + "y.mp4", hung + SEP + "h.mp4"}));
}

// Before the first build is over, a folder that is not there fails the
// build, listed ahead as when not; after it, it is empty.
TEST_F(PlaylistTest, AMissingFolderListedAheadFailsTheFirstBuild) {
  const std::string missing = (_root / "missing").string();
  Playlist p(clock, options(), {entry(missing)});
  asio::io_context context;
  // The missing folder does not make the listing itself fail. The error is kept with the listing
  // and comes out of the build below.
  testing::run_until_finished(context, p.list_folders_ahead());
  EXPECT_THROW(p.build(), std::filesystem::filesystem_error);
  p.count_missing_folders_as_empty();
  // Uses the same kept listing as the failed build, so the different result comes from the switch
  // alone.
  p.build();
  EXPECT_TRUE(p.is_empty());
}

}  // namespace
}  // namespace corvane
