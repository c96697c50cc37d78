// Runs the built program with --check and --preview, and checks their exit
// statuses and what goes to standard output and standard error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

using testing::is_log_line;
using testing::lines_of;
using testing::messages_of;
using testing::Outcome;
using testing::run_corvane;
using testing::TempFolder;
using Strings = std::vector<std::string>;

// The lines of standard error with the times of the log lines taken off;
// the further lines of a log entry have none.
Strings without_times(const std::string& err) {
  Strings out;
  for (const auto& line : lines_of(err)) {
    // A log entry starts with "[", and messages_of cuts it down to its message. Lines such as the
    // tab-indented paths below a playlist's heading pass through as they are.
    out.push_back(line.starts_with("[") ? messages_of({line})[0] : line);
  }
  return out;
}

// Gives each test a fresh folder tree and runs the real program on settings written into it. The
// names are dated 24 and 25 December 2026, so a preview of either day plays one and skips the
// other.
class CheckPreviewProgramTest : public ::testing::Test {
 protected:
  CheckPreviewProgramTest() {
    _t.write("main/b.mp4");
    _t.write("main/a.png");
    _t.write("main/24-12-2026 greeting.mp4");
    _t.write("main/25-12-2026 other.mp4");
    _t.write("ads/ad.mp4");
    // Left empty on purpose: the special source is valid but has nothing to play, so PRIMARY plays
    // even inside the special window.
    _t.make_folder("special");
  }

  // Settings with debug off, a VLC path that is a file, and `sources`.
  std::string settings(const std::string& sources) {
    // `sources` goes straight below the "sources:" key, so each entry has to bring its own
    // two-space indent and its line end. A second call in one test replaces the file.
    return _t.write("settings.yml",
                    "debug: false\nvlc: {path: /bin/true, port: 1}\nsources:\n" + sources);
  }
  std::string good_settings() {
    // One source of each kind. The 15 seconds, the 20 minutes and the edges 08:00 and 12:00 come
    // back in the reports expected below.
    return settings("  - path: " + (_t / "main") + "\n    item_play_duration: 15\n" +
                    "  - path: " + (_t / "ads") + "\n    play_every_minutes: 20\n" + "  - path: " +
                    (_t / "special") + "\n    special: true\n" + "    playing_time: 08:00-12:00\n");
  }
  Outcome run(const Strings& args, const std::string& settings_path) {
    return run_corvane(args, settings_path, _t.path().string());
  }

  TempFolder _t;
};

TEST_F(CheckPreviewProgramTest, CheckListsTheSourcesWithoutStartingAnything) {
  const Outcome o = run({"--check"}, good_settings());
  EXPECT_EQ(o.status, 0);
  // The date of today is the machine's: the dated files are one or the other.
  const Strings lines = lines_of(o.out);
  // Fatal, because the lines are indexed next.
  ASSERT_EQ(lines.size(), 3u) << o.out;
  // Compared only up to "dated for ", since the names after it change if the test runs on one of
  // the two dates.
  EXPECT_TRUE(lines[0].starts_with("regular " + (_t / "main") + "; all day; 4 files; dated for "))
      << lines[0];
  EXPECT_EQ(lines[1], "advert every 20 minutes " + (_t / "ads") +
                          "; all day; 1 file; dated for today: none; skipped: none");
  // The window is shown as set, and the folder is listed whatever the time: the check looks at the
  // date, not at the hour.
  EXPECT_EQ(lines[2], "special " + (_t / "special") +
                          "; 08:00-12:00; 0 files; dated for today: none; skipped: none");
  // Holds although main has a file of another day, because the check puts such names in its line
  // and logs nothing about them.
  EXPECT_EQ(o.err, "");
}

TEST_F(CheckPreviewProgramTest, CheckReportsEveryProblemOnStandardError) {
  // Matches the date pattern, but April has 30 days. It is the fifth file of main.
  _t.write("main/31-04-2026 x.mp4");
  const Outcome o =
      run({"--check"},
          settings("  - path: " + (_t / "ads") + "\n    playing_time: 08:00-24:00\n" +
                   "  - path: " + (_t / "special") + "\n" + "  - path: " + (_t / "main") + "\n"));
  // Comes from the 24:00 window alone; the undatable name by itself would leave the status at 0.
  EXPECT_EQ(o.status, 1);
  // A name that gives no date is no problem: it is skipped, as a run skips
  // it, with the run's error line. (The date of today is the machine's.)
  const Strings out = lines_of(o.out);
  // Two lines for three sources, as the one with the bad window is left out.
  ASSERT_EQ(out.size(), 2u) << o.out;
  EXPECT_EQ(out[0], "regular " + (_t / "special") +
                        "; all day; 0 files; dated for today: none; skipped: none");
  EXPECT_TRUE(out[1].starts_with("regular " + (_t / "main") + "; all day; 5 files; dated for "))
      << out[1];
  // The comma proves that another name stands before it. Today cannot be both the 24th and the
  // 25th, so at least one of those files is skipped too, and both sort before "31-04".
  EXPECT_TRUE(out[1].ends_with(", 31-04-2026 x.mp4")) << out[1];
  const Strings lines = lines_of(o.err);
  ASSERT_EQ(lines.size(), 2u) << o.err;
  // First, although its source is last in the settings: the line is logged while the folders are
  // listed, and problems are reported only when all sources have been gone through.
  EXPECT_TRUE(is_log_line(lines[0], "Skipping: " + (_t / "main/31-04-2026 x.mp4") +
                                        " (reason: 31-04-2026 is not a calendar date)."))
      << lines[0];
  EXPECT_TRUE(is_log_line(lines[1], "Invalid <playing_time> of source " + (_t / "ads") +
                                        ": 24:00 in '08:00-24:00' is not a time of day from "
                                        "00:00 to 23:59."))
      << lines[1];
}

// A window text that is no window at all names the source and the text, its
// control characters written out as the log writes them.
TEST_F(CheckPreviewProgramTest, CheckNamesAWindowTextThatIsNoWindow) {
  // Both entries are bad, each in its own way: dots in place of colons, and an escape character in
  // place of the dash. YAML turns \e inside double quotes into the byte 0x1b.
  const Outcome o =
      run({"--check"},
          settings("  - path: " + (_t / "ads") + "\n    playing_time: 08.00-12.00\n" +
                   "  - path: " + (_t / "special") + "\n    playing_time: \"08:00\\e[2J12:00\"\n"));
  EXPECT_EQ(o.status, 1);
  // With no source that passes there is no line to print, not even a heading.
  EXPECT_EQ(o.out, "");
  const Strings lines = lines_of(o.err);
  ASSERT_EQ(lines.size(), 2u) << o.err;
  EXPECT_TRUE(is_log_line(lines[0], "Invalid <playing_time> of source " + (_t / "ads") +
                                        ": '08.00-12.00' is not a window such as 08:00-12:00."))
      << lines[0];
  // The doubled backslash expects the four characters \x1b as text, so the raw byte must not reach
  // the terminal.
  EXPECT_TRUE(is_log_line(lines[1], "Invalid <playing_time> of source " + (_t / "special") +
                                        ": '08:00\\x1b[2J12:00' is not a window such as "
                                        "08:00-12:00."))
      << lines[1];
}

TEST_F(CheckPreviewProgramTest, PreviewPrintsTheReportOnStandardOutputAndTheBuildOnError) {
  const std::string main = _t / "main";
  const std::string ads = _t / "ads";
  // At 14:00 on the 24th the greeting plays and the file of the 25th is missing. It comes first
  // because digits sort before letters. The rebuild times are midnight and the two edges of the
  // special window.
  const std::string text =
      "At 2026-12-24 14:00:00 PRIMARY plays, in a loop:\n"
      "  15 s  " +
      main +
      "/24-12-2026 greeting.mp4\n"
      "  15 s  " +
      main +
      "/a.png\n"
      "  15 s  " +
      main +
      "/b.mp4\n"
      "Adverts:\n"
      "  every 20 minutes  " +
      ads +
      "\n"
      "Rebuilds at: 00:00, 08:00, 12:00.\n";
  // WHEN as one argument, or as the date and the time apart.
  for (const Strings& args :
       {Strings{"--preview", "2026-12-24 14:00"}, Strings{"--preview", "2026-12-24", "14:00"}}) {
    // Names the form by its second argument, which differs between the two: the whole date and
    // time, or the date alone.
    SCOPED_TRACE(args[1]);
    const Outcome o = run(args, good_settings());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, text);
    // The build's log stays on standard error, so standard output holds the report and nothing
    // else. Of main's four files three are built in, and the skipped one is named before the
    // playlist's own lines.
    EXPECT_EQ(without_times(o.err),
              (Strings{"Skipping: " + main +
                           "/25-12-2026 other.mp4 (reason: filename date ≠ "
                           "today).",
                       "Playlist PRIMARY has been built from 1 source(s) and 3 file(s).",
                       "\t" + main + "/24-12-2026 greeting.mp4", "\t" + main + "/a.png",
                       "\t" + main + "/b.mp4", "Playlist SPECIAL is empty.",
                       "Playlist ADS has been built from 1 source(s) and 1 file(s).",
                       "\t" + ads + "/ad.mp4"}));
  }
}

TEST_F(CheckPreviewProgramTest, PreviewAsJson) {
  const std::string main = _t / "main";
  // At 10:00 the special window is open, yet PRIMARY is expected, as the special folder has no
  // files. The day is the 25th, so the other dated file plays this time.
  const Outcome o = run({"--preview", "2026-12-25 10:00", "--json"}, good_settings());
  EXPECT_EQ(o.status, 0) << o.err;
  // Compared as one whole text, so a change in key order, indent or the final line end fails the
  // test as well.
  EXPECT_EQ(o.out,
            "{\n"
            "  \"at\": \"2026-12-25 10:00:00\",\n"
            "  \"playlist\": \"PRIMARY\",\n"
            "  \"items\": [\n"
            "    {\n"
            "      \"path\": \"" +
                main +
                "/25-12-2026 other.mp4\",\n"
                "      \"play_seconds\": 15,\n"
                "      \"shuffled\": false\n"
                "    },\n"
                "    {\n"
                "      \"path\": \"" +
                main +
                "/a.png\",\n"
                "      \"play_seconds\": 15,\n"
                "      \"shuffled\": false\n"
                "    },\n"
                "    {\n"
                "      \"path\": \"" +
                main +
                "/b.mp4\",\n"
                "      \"play_seconds\": 15,\n"
                "      \"shuffled\": false\n"
                "    }\n"
                "  ],\n"
                "  \"adverts\": [\n"
                "    {\n"
                "      \"path\": \"" +
                _t / "ads" +
                "\",\n"
                "      \"every_minutes\": 20\n"
                "    }\n"
                "  ],\n"
                "  \"rebuilds\": [\n"
                "    \"00:00\",\n"
                "    \"08:00\",\n"
                "    \"12:00\"\n"
                "  ]\n"
                "}\n");
}

TEST_F(CheckPreviewProgramTest, PreviewWithoutWhenShowsNow) {
  // Uses the machine's clock, so only the fixed start and end of the first line can be compared.
  // PRIMARY is certain at any hour because the special folder is empty.
  const Outcome o = run({"--preview"}, good_settings());
  EXPECT_EQ(o.status, 0) << o.err;
  const Strings lines = lines_of(o.out);
  // Fatal, since lines[0] does not exist when nothing was printed.
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].starts_with("At ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" PRIMARY plays, in a loop:")) << lines[0];
}

TEST_F(CheckPreviewProgramTest, UsageErrorsEndWithStatusTwo) {
  // The first two are times that cannot be read: a "T" between date and time, and a 30 February
  // given as two arguments, which the message joins with a space. The other three misuse the
  // options, and for those the wording is left open.
  const struct {
    Strings args;
    std::string err;  // the whole of standard error when not empty
  } cases[] = {
      {{"--preview", "2026-12-24T14:00"},
       "Invalid --preview time \"2026-12-24T14:00\": give a local date and time as YYYY-MM-DD "
       "HH:MM, such as 2026-12-24 14:00.\n"},
      {{"--preview", "2026-02-30", "14:00", "--json"},
       "Invalid --preview time \"2026-02-30 14:00\": give a local date and time as YYYY-MM-DD "
       "HH:MM, such as 2026-12-24 14:00.\n"},
      {{"--json"}, ""},
      {{"--check", "--preview"}, ""},
      {{"--check", "extra"}, ""},
  };
  for (const auto& c : cases) {
    // "--json" stands alone, so the second argument is read only when there is one.
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    const Outcome o = run(c.args, good_settings());
    EXPECT_EQ(o.status, 2) << o.err;
    // The settings are good in every case, so nothing but the arguments can be the cause, and no
    // part of a report may have been printed before the refusal.
    EXPECT_EQ(o.out, "");
    if (!c.err.empty()) {
      EXPECT_EQ(o.err, c.err);
    }
    // Makes sure that the cases without an expected text still say something.
    EXPECT_NE(o.err, "");
  }
  // Asking for help is no usage error: it ends with 0 and its text goes to standard output.
  const Outcome help = run({"--help"}, good_settings());
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--check", "--preview", "--json", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << help.out;
  }
}

TEST_F(CheckPreviewProgramTest, BadSettingsFailAsARunWould) {
  const std::string missing = _t / "missing";
  // Both options have to refuse a missing folder in the same words, and with status 1, which sets
  // bad settings apart from the 2 of bad arguments.
  for (const char* option : {"--check", "--preview"}) {
    SCOPED_TRACE(option);
    const Outcome o = run({option}, settings("  - path: " + missing + "\n"));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    const Strings lines = lines_of(o.err);
    // Exactly one line, so the missing folder is not reported again by a later step.
    ASSERT_EQ(lines.size(), 1u) << o.err;
    EXPECT_TRUE(is_log_line(lines[0], "The source path is not a directory: " + missing + "."))
        << lines[0];
  }
  // A value inside a source entry is read when the playlists are made.
  const Outcome o = run({"--preview", "2026-12-24 14:00"},
                        settings("  - path: " + (_t / "main") + "\n    shuffle: true\n" +
                                 "  - path: " + (_t / "ads") + "\n    play_every_minutes: 2x\n"));
  // The first source is good, but the bad period in the second stops the whole preview: no partial
  // report appears for main.
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  const Strings lines = lines_of(o.err);
  // The error stands alone, so no playlist was logged as built before the bad value was found.
  ASSERT_EQ(lines.size(), 1u) << o.err;
  EXPECT_TRUE(is_log_line(lines[0], "Invalid <play_every_minutes> of source " + (_t / "ads") +
                                        ": '2x' is not a whole number."))
      << lines[0];
}

}  // namespace
}  // namespace corvane
