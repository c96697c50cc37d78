#include "playlist/source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "utils/error.h"

namespace corvane {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

Value entry_with(const std::string& key, Value value) {
  return Value::mapping({{"path", "demo/main"}, {key, std::move(value)}});
}

TEST(MakeSourceTest, EntryWithOnlyAPathGivesTheDefaults) {
  const auto source = make_source(Value::mapping({{"path", "media/../main/"}, {"other", 1}}));
  EXPECT_TRUE(source->active);
  EXPECT_EQ(source->path, "media/../main/");
  EXPECT_FALSE(source->shuffle);
  EXPECT_EQ(source->item_play_duration, 0);
  EXPECT_EQ(source->play_every_minutes, 0);
  EXPECT_EQ(source->start_time, std::nullopt);
  EXPECT_EQ(source->end_time, std::nullopt);
}

TEST(MakeSourceTest, ShuffleCountsWhenSet) {
  const std::pair<Value, bool> cases[] = {
      {true, true}, {1, true},   {"no", true},     {Value::list({1}), true}, {false, false},
      {0, false},   {"", false}, {Value(), false}, {Value::list({}), false},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(make_source(entry_with("shuffle", value))->shuffle, expected) << value.repr();
  }
}

TEST(MakeSourceTest, PlayTimesAreMadeWholeNumbers) {
  const std::pair<Value, int64_t> cases[] = {
      {12, 12},
      {-4, -4},
      {7.9, 7},
      {-7.9, -7},
      {0.5, 0},
      {true, 1},
      {false, 0},
      {"30", 30},
      {" -3 ", -3},
      {"+5", 5},
      {"\t42\n", 42},
      {"007", 7},
      {"\u0663\u0660", 30},  // Arabic-Indic digits
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {9.2e18, 9200000000000000000},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(make_source(entry_with("item_play_duration", value))->item_play_duration, expected)
        << value.repr();
    EXPECT_EQ(make_source(entry_with("play_every_minutes", value))->play_every_minutes, expected)
        << value.repr();
  }
}

TEST(MakeSourceTest, PlayTimesThatAreNoWholeNumberFailNamingKeyValueAndSource) {
  const double inf = std::numeric_limits<double>::infinity();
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
      try {
        make_source(entry_with(key, value));
        ADD_FAILURE() << key << " accepted " << value.repr();
      } catch (const ValueError& e) {
        EXPECT_EQ(e.what(), "Invalid <" + std::string(key) + "> of source demo/main: " + reason);
      }
    }
  }
}

TEST(MakeSourceTest, PlayingTimeGivesTheWindow) {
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
    const auto source = make_source(entry_with("playing_time", c.window));
    EXPECT_EQ(source->start_time, c.start) << c.window.repr();
    EXPECT_EQ(source->end_time, c.end) << c.window.repr();
  }
}

TEST(MakeSourceTest, BadPlayingTimesFail) {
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
    try {
      make_source(entry_with("playing_time", value));
      ADD_FAILURE() << "accepted " << value.repr();
    } catch (const ValueError& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

TEST(MakeSourceTest, UnreadableWindowFailsWithAnEmptyMessageAndACauseNamingIt) {
  for (const char* window : {"8:00-12:00", "08:00 to 12:00", " 08:00-12:00"}) {
    try {
      make_source(entry_with("playing_time", window));
      ADD_FAILURE() << "accepted " << window;
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), "") << window;
      const std::string trace = format_trace(e);
      const std::string cause =
          "corvane::ValueError: Invalid <playing_time> of source demo/main: '" +
          std::string(window) + "' is not a window such as 08:00-12:00.";
      EXPECT_NE(trace.find(cause), std::string::npos) << trace;
    }
  }
}

TEST(MakeSourceTest, EntryWithoutUsablePathFails) {
  EXPECT_THROW(
      {
        try {
          make_source(Value::mapping({{"shuffle", true}}));
        } catch (const KeyError& e) {
          EXPECT_STREQ(e.what(), "Source entry {shuffle: true} has no <path>.");
          throw;
        }
      },
      KeyError);
  const std::pair<Value, std::string> cases[] = {
      {Value::mapping({{"path", 12}}),
       "Invalid <path> of source entry {path: 12}: 12 is not a text."},
      {Value::mapping({{"path", Value()}}),
       "Invalid <path> of source entry {path: null}: null is not a text."},
      {Value("media"), "Invalid source entry 'media': it must be a mapping with a <path>."},
  };
  for (const auto& [entry, message] : cases) {
    try {
      make_source(entry);
      ADD_FAILURE() << "accepted " << entry.repr();
    } catch (const ValueError& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
  // A folder named like a date is read as a timestamp, and is still a path.
  EXPECT_EQ(make_source(Value::mapping({{"path", Value::timestamp("2024-01-01")}}))->path,
            "2024-01-01");
}

TEST(PlaylistItemTest, MadeItemOwnsItsPath) {
  auto source = std::make_shared<Source>();
  std::string path = "media/a.mp4";
  const auto item = PlaylistItem::make(path, source);
  path.assign("changed");
  EXPECT_EQ(item.path, "media/a.mp4");
  EXPECT_EQ(item.source, source);
  const PlaylistItem literal{"media/a.mp4", source};
  EXPECT_EQ(literal, item);
}

TEST(PlaylistItemTest, SourceKeepsTheTextAlive) {
  auto source = std::make_shared<Source>();
  auto text = std::make_shared<std::string>("folder/clip.mp4");
  const std::weak_ptr<std::string> watch = text;
  auto keeping = source_keeping(source, std::move(text));
  EXPECT_EQ(keeping, source);
  source.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(*watch.lock(), "folder/clip.mp4");
  keeping.reset();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace corvane
