/*
 * Checks how a source entry becomes settings by building Value mappings in memory and passing them
 * to read_source, so no YAML text is parsed here. Most tests are tables of cases: a helper puts
 * one key beside a fixed path, the entry is read, and either the resulting fields or the exact
 * error text are compared. Refusals compare the whole message, so a change of wording in the
 * reader, or in the way a value is shown, has to be made here too. Warnings are looked at only
 * where a test passes its own list. The last test covers the record that holds a failure back
 * until the settings are asked for.
 */
#include "config/source_entry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "errors/error.h"
#include "testing/error_message.h"

namespace corvane {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

using std::chrono::seconds;
using Strings = std::vector<std::string>;

// The fixed path "demo/main" is what the expected messages below name as the source, so changing
// it breaks those texts.
Value entry_with(const std::string& key, Value value) {
  return Value::mapping({{"path", "demo/main"}, {key, std::move(value)}});
}

// read_source for tests that do not look at the warnings.
SourceSettings read(const Value& entry) {
  Strings warnings;
  return read_source(entry, warnings);
}

TEST(ReadSourceTest, EntryWithOnlyAPathGivesTheDefaults) {
  Strings warnings;
  // The path is expected back exactly as given, with its ".." and trailing slash, and the unknown
  // key `other` has no effect because the reader looks keys up by name.
  const auto source =
      read_source(Value::mapping({{"path", "media/../main/"}, {"other", 1}}), warnings);
  EXPECT_EQ(source.path, "media/../main/");
  EXPECT_EQ(source.kind, SourceKind::REGULAR);
  EXPECT_FALSE(source.shuffle);
  EXPECT_EQ(source.item_play_duration, seconds(0));
  EXPECT_EQ(source.advert_period, minutes(0));
  EXPECT_EQ(source.play_every_minutes, 0);
  EXPECT_EQ(source.start_time, std::nullopt);
  EXPECT_EQ(source.end_time, std::nullopt);
  EXPECT_EQ(warnings, Strings{});
}

TEST(ReadSourceTest, ShuffleCountsWhenSet) {
  // Truth is judged by the kind of value, not by its meaning: the text "no" is not empty and so
  // turns shuffle on, while the boolean false turns it off.
  const std::pair<Value, bool> cases[] = {
      {true, true}, {1, true},   {"no", true},     {Value::list({1}), true}, {false, false},
      {0, false},   {"", false}, {Value(), false}, {Value::list({}), false},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(read(entry_with("shuffle", value)).shuffle, expected) << value.repr();
  }
}

// Both numbers are read alike; a negative play time is then played as 0 and
// a set period below one minute as one minute (see NormalisationsWarnOnce).
TEST(ReadSourceTest, PlayTimesAreMadeWholeNumbers) {
  constexpr int64_t MIN = std::numeric_limits<int64_t>::min();
  // `whole` is the number after cutting but before the period is raised or capped. For 0.5 it is
  // 0, yet the period is one minute, because the test for zero looks at the value before the cut.
  // For false it is also 0, but that is a true zero: the source stays regular and its period keeps
  // the default 0. The text of INT64_MIN is accepted because a minus sign allows a magnitude one
  // larger than the greatest int64_t.
  const struct {
    Value value;
    int64_t whole;
    seconds play_time;
    minutes period;
  } cases[] = {
      {12, 12, seconds(12), minutes(12)},
      {-4, -4, seconds(0), minutes(1)},
      {7.9, 7, seconds(7), minutes(7)},
      {-7.9, -7, seconds(0), minutes(1)},
      {0.5, 0, seconds(0), minutes(1)},
      {true, 1, seconds(1), minutes(1)},
      {false, 0, seconds(0), minutes(0)},
      {"30", 30, seconds(30), minutes(30)},
      {" -3 ", -3, seconds(0), minutes(1)},
      {"+5", 5, seconds(5), minutes(5)},
      {"\t42\n", 42, seconds(42), minutes(42)},
      {"007", 7, seconds(7), minutes(7)},
      {"\u0663\u0660", 30, seconds(30), minutes(30)},  // Arabic-Indic digits
      {"-9223372036854775808", MIN, seconds(0), minutes(1)},
      {9.2e18, 9200000000000000000, seconds(9200000000000000000), minutes(MAX_ADVERT_PERIOD)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.repr());
    EXPECT_EQ(read(entry_with("item_play_duration", c.value)).item_play_duration, c.play_time);
    // The same value goes into a second entry under the other key, since the two settings are
    // normalised differently: -4 gives a play time of 0 but a period of 1.
    const auto advert = read(entry_with("play_every_minutes", c.value));
    EXPECT_EQ(advert.play_every_minutes, c.whole);
    EXPECT_EQ(advert.advert_period, c.period);
  }
}

TEST(ReadSourceTest, PlayTimesThatAreNoWholeNumberFailNamingKeyValueAndSource) {
  const double inf = std::numeric_limits<double>::infinity();
  // A key that is present is read even when its value is null or an empty text, so both are
  // refused here; only an absent key gives 0. Blanks are stripped once, before a single sign is
  // removed, which is why "- 3" and "+-3" fail. A float 1.5 would be cut to 1, but the text "1.5"
  // is not all digits. The longest digit text exceeds 64 bits and must still be reported as out of
  // range, so parse_decimal_digits has to return a magnitude above the limit for it, not an empty
  // result.
  const std::pair<Value, std::string> cases[] = {
      {"30s", "'30s' is not a whole number."},
      {"1.5", "'1.5' is not a whole number."},
      {"", "'' is not a whole number."},
      {"- 3", "'- 3' is not a whole number."},
      {"+-3", "'+-3' is not a whole number."},
      {"1_000", "'1_000' is not a whole number."},
      {Value(), "null is not a whole number."},
      {Value::list({1}), "[1] is not a whole number."},
      {Value::mapping({{"s", 30}}), "{s: 30} is not a whole number."},
      {Value::timestamp("2024-01-01"), "2024-01-01 is not a whole number."},
      {std::nan(""), ".nan is not a whole number."},
      {inf, ".inf is not a whole number."},
      {1e30, "1e+30 is out of range."},
      {9.3e18, "9.3e+18 is out of range."},
      {"9223372036854775808", "'9223372036854775808' is out of range."},
      {"99999999999999999999999", "'99999999999999999999999' is out of range."},
  };
  for (const auto& [value, reason] : cases) {
    for (const char* key : {"item_play_duration", "play_every_minutes"}) {
      EXPECT_EQ(testing::error_message<ValueError>([&] { read(entry_with(key, value)); }),
                "Invalid <" + std::string(key) + "> of source demo/main: " + reason);
    }
  }
}

TEST(ReadSourceTest, PlayingTimeGivesTheWindow) {
  // No order is demanded of the two times: 22:00 to 06:00 is kept with its end before its start,
  // and equal times are kept as well. Text after the window is tolerated. The last three values
  // are not true, so the window is not read at all and both times stay empty, unlike the number
  // settings, which refuse "" and null.
  struct Case {
    Value window;
    std::optional<minutes> start, end;
  } cases[] = {
      {"08:00-12:00", hours(8), hours(12)},
      {"22:00 - 06:00", hours(22), hours(6)},
      {"00:00-23:59 weekdays", hours(0), hours(23) + minutes(59)},
      {"08:00-08:00", hours(8), hours(8)},
      // Digits of other scripts count as they do in the window pattern.
      {"\u0660\u0668:\u0660\u0660-\u0661\u0662:\u0663\u0660", hours(8), hours(12) + minutes(30)},
      {"", std::nullopt, std::nullopt},
      {Value(), std::nullopt, std::nullopt},
      {false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto source = read(entry_with("playing_time", c.window));
    EXPECT_EQ(source.start_time, c.start) << c.window.repr();
    EXPECT_EQ(source.end_time, c.end) << c.window.repr();
  }
}

TEST(ReadSourceTest, BadPlayingTimesFail) {
  // The first three texts fit the window pattern and fail only in the later range check, so the
  // message names the single bad time as well as the whole text. With 25:00-26:00 both times are
  // bad, and the start is named because it is checked first. Values that are not texts are refused
  // before any parsing.
  const std::pair<Value, std::string> cases[] = {
      {"25:00-26:00",
       "Invalid <playing_time> of source demo/main: 25:00 in '25:00-26:00' is not a time of day "
       "from 00:00 to 23:59."},
      {"08:00-24:00",
       "Invalid <playing_time> of source demo/main: 24:00 in '08:00-24:00' is not a time of day "
       "from 00:00 to 23:59."},
      {"08:60-09:00",
       "Invalid <playing_time> of source demo/main: 08:60 in '08:60-09:00' is not a time of day "
       "from 00:00 to 23:59."},
      {480, "Invalid <playing_time> of source demo/main: 480 is not a text such as 08:00-12:00."},
      {Value::list({"08:00", "12:00"}),
       "Invalid <playing_time> of source demo/main: ['08:00', '12:00'] is not a text such as "
       "08:00-12:00."},
  };
  for (const auto& [value, message] : cases) {
    EXPECT_EQ(testing::error_message<ValueError>([&] { read(entry_with("playing_time", value)); }),
              message);
  }
}

// A password given by mistake among the days is not shown.
TEST(ReadSourceTest, BadDaysNeverShowAPassword) {
  // The same mapping is refused at two depths, once in place of the list and once as an element of
  // it; in the second case the message shows only the element, not the list around it.
  const Value secret = Value::mapping({{"password", "Tr0ub4dor&3-xyz"}});
  const std::pair<Value, std::string> cases[] = {
      {secret,
       "Invalid <days> of source demo/main: {password: <a text, not shown>} is not a list of day "
       "names such as [mon, wed, fri]."},
      {Value::list({secret}),
       "Invalid <days> of source demo/main: {password: <a text, not shown>} is not one of mon, "
       "tue, wed, thu, fri, sat, sun."},
  };
  for (const auto& [value, message] : cases) {
    EXPECT_EQ(testing::error_message<ValueError>([&] { read(entry_with("days", value)); }),
              message);
  }
}

TEST(ReadSourceTest, TextThatIsNoWindowFailsNamingTheSourceAndTheText) {
  // Unlike the number settings, a window text is not stripped, so a leading blank is enough to
  // refuse it, and hours need two digits. In the last case the apostrophe appears doubled because
  // the shown value is a single-quoted YAML text.
  const std::pair<const char*, std::string> cases[] = {
      {"8:00-12:00", "'8:00-12:00'"},
      {"08.00-12.00", "'08.00-12.00'"},
      {"08:00\u201312:00", "'08:00\u201312:00'"},  // an en dash
      {"08:00 to 12:00", "'08:00 to 12:00'"},
      {" 08:00-12:00", "' 08:00-12:00'"},
      {"it's late", "'it''s late'"},
  };
  // Comparing the full message matters here: the window parser throws a ValueError too, so the
  // type alone would not prove that read_playing_time replaced it with one naming the source.
  for (const auto& [window, shown] : cases) {
    SCOPED_TRACE(window);
    EXPECT_EQ(testing::error_message<ValueError>([&] { read(entry_with("playing_time", window)); }),
              "Invalid <playing_time> of source demo/main: " + shown +
                  " is not a window such as 08:00-12:00.");
  }
}

// The same refusals, in the same words, as the start-up tests of the path:
// there they surface first, so an entry never gets here without a text path.
TEST(ReadSourceTest, EntryWithoutUsablePathFails) {
  EXPECT_THROW(
      {
        try {
          read(Value::mapping({{"shuffle", true}}));
        } catch (const KeyError& e) {
          EXPECT_STREQ(e.what(), "A source entry has no path: {shuffle: true}.");
          // Rethrown so that the enclosing EXPECT_THROW still sees the KeyError; swallowing it
          // after the text check would make the test fail.
          throw;
        }
      },
      KeyError);
  // A path that is present but null counts as a wrong type and gives a ValueError, whereas the
  // missing key above gives a KeyError.
  const std::pair<Value, std::string> cases[] = {
      {Value::mapping({{"path", 12}}),
       "The path of a source entry must be a text, not: 12 (write it in quotes)."},
      {Value::mapping({{"path", Value()}}),
       "The path of a source entry must be a text, not: null (write it in quotes)."},
      {Value::mapping({{"path", Value::timestamp("2024-01-01")}}),
       "The path of a source entry must be a text, not: 2024-01-01 (write it in quotes)."},
      {Value("media"), "Each source entry must be a mapping, not: 'media'."},
  };
  for (const auto& [entry, message] : cases) {
    EXPECT_EQ(testing::error_message<ValueError>([&] { read(entry); }), message);
  }
}

// The kind comes from the values the source is built from, so a quoted
// number routes as it is read.
TEST(ReadSourceTest, KindFollowsTheReadValues) {
  // The number is decided before `special` is looked at. In the case with both keys, the quoted
  // "0" is a true value as a text, but it reads as zero, so the source becomes special and not an
  // advert.
  const struct {
    const char* name;
    Value entry;
    SourceKind kind;
    minutes period;
  } cases[] = {
      {"quoted 15", entry_with("play_every_minutes", "15"), SourceKind::ADVERT, minutes(15)},
      {"15", entry_with("play_every_minutes", 15), SourceKind::ADVERT, minutes(15)},
      {"quoted 0", entry_with("play_every_minutes", "0"), SourceKind::REGULAR, minutes(0)},
      {"0", entry_with("play_every_minutes", 0), SourceKind::REGULAR, minutes(0)},
      {"0.5", entry_with("play_every_minutes", 0.5), SourceKind::ADVERT, minutes(1)},
      {"-3", entry_with("play_every_minutes", -3), SourceKind::ADVERT, minutes(1)},
      {"true", entry_with("play_every_minutes", true), SourceKind::ADVERT, minutes(1)},
      {"false", entry_with("play_every_minutes", false), SourceKind::REGULAR, minutes(0)},
      {"special", entry_with("special", true), SourceKind::SPECIAL, minutes(0)},
      {"special, quoted 0",
       Value::mapping({{"path", "demo/main"}, {"special", "yes"}, {"play_every_minutes", "0"}}),
       SourceKind::SPECIAL, minutes(0)},
      {"special false", entry_with("special", false), SourceKind::REGULAR, minutes(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = read(c.entry);
    EXPECT_EQ(source.kind, c.kind);
    // The period is filled in only for advert sources, so the other kinds must show the default of
    // 0 minutes.
    EXPECT_EQ(source.advert_period, c.period);
  }
}

TEST(ReadSourceTest, NormalisationsWarnOnceEach) {
  Strings warnings;
  const auto both = read_source(
      Value::mapping({{"path", "ads"}, {"item_play_duration", -5}, {"play_every_minutes", 0.5}}),
      warnings);
  EXPECT_EQ(both.item_play_duration, seconds(0));
  EXPECT_EQ(both.advert_period, minutes(1));
  // An advert source can therefore carry a 0 here, so this number alone does not tell the kind;
  // `kind` does.
  EXPECT_EQ(both.play_every_minutes, 0);
  // The order is fixed: read_source normalises the play time before the period. The period is
  // shown as 0 because the warning is given the number after the cut, not the 0.5 of the entry.
  EXPECT_EQ(warnings,
            (Strings{"The item play duration of ads is -5 seconds, which is negative; playing its "
                     "files for their own length instead.",
                     "The advert period of ads is 0 minute(s), which is below one minute; "
                     "playing its files every minute instead."}));

  // A period above the longest is cut quietly; the given number stays for
  // the scheduling line.
  warnings.clear();
  // The list was emptied first because read_source only appends to it. The 1 is an int64_t before
  // the shift, as shifting a 32-bit int by 40 would be undefined.
  const auto overlong = read_source(entry_with("play_every_minutes", int64_t{1} << 40), warnings);
  EXPECT_EQ(overlong.advert_period, minutes(MAX_ADVERT_PERIOD));
  EXPECT_EQ(overlong.play_every_minutes, int64_t{1} << 40);
  EXPECT_EQ(warnings, Strings{});

  // A negative number that routes nowhere special warns only of the play time.
  warnings.clear();
  read_source(Value::mapping({{"path", "p"}, {"special", true}, {"item_play_duration", "-1"}}),
              warnings);
  EXPECT_EQ(warnings, Strings{"The item play duration of p is -1 seconds, which is negative; "
                              "playing its files for their own length instead."});
}

TEST(SourceEntryTest, KeepsTheSettingsOrTheFailureForLater) {
  const SourceEntry good = read_source_entry(entry_with("item_play_duration", -2));
  ASSERT_TRUE(good.settings);
  // Equal addresses show that a reference into the record is returned, not a copy, so the record
  // must outlive any use of it.
  EXPECT_EQ(&settings_of(good), &*good.settings);
  EXPECT_EQ(good.warnings.size(), 1u);

  // The bad window throws before the negative play time is normalised, so its warning must not
  // appear in the record.
  const SourceEntry bad = read_source_entry(
      Value::mapping({{"path", "p"}, {"item_play_duration", -2}, {"playing_time", "25:00-26:00"}}));
  EXPECT_FALSE(bad.settings);
  EXPECT_EQ(bad.warnings, Strings{});
  // Asking for the settings raises the stored exception again, with its type and text unchanged.
  EXPECT_EQ(testing::error_message<ValueError>([&] { settings_of(bad); }),
            "Invalid <playing_time> of source p: 25:00 in '25:00-26:00' is not a time of day "
            "from 00:00 to 23:59.");
}

}  // namespace
}  // namespace corvane
