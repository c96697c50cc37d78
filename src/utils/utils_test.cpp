/*
 * Tests the list mixing, the daily window functions and the folder listing. The first two are pure
 * functions and run through tables of input and expected result. The listing needs a real file
 * system, so its fixture builds a fresh temporary folder for each test and removes it afterwards.
 * Listings come in file system order, so the tests sort them before comparing whole lists.
 */
#include "utils/utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "utils/error.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::minutes;
using std::chrono::seconds;

using Lists = std::vector<std::vector<std::string>>;
using List = std::vector<std::string>;

// In the case with two, none and three elements the longest length is 3 and the empty list is
// dropped. Round 2 then takes index 2 % 2 = 0 of the first list, which gives "a" again, and "z" of
// the other.
TEST(ZipEquallyTest, InterleavesEveryNonEmptyListToTheLongestLength) {
  struct Case {
    Lists lists;
    List expected;
  } cases[] = {
      {{}, {}},
      {{{}, {}}, {}},
      {{{"a", "b", "c"}}, {"a", "b", "c"}},
      {{{"a", "b", "c"}, {"x"}}, {"a", "x", "b", "x", "c", "x"}},
      {{{"a", "b"}, {}, {"x", "y", "z"}}, {"a", "x", "b", "y", "a", "z"}},
      {{{"a", "b", "c", "d"}, {"x", "y", "z"}}, {"a", "x", "b", "y", "c", "z", "d", "x"}},
      {{{"a"}, {"x", "y"}, {"p", "q", "r", "s", "t"}},
       {"a", "x", "p", "a", "y", "q", "a", "x", "r", "a", "y", "s", "a", "x", "t"}},
      {{{"a", "b"}, {"x", "y"}}, {"a", "x", "b", "y"}},
  };
  for (const auto& c : cases) {
    // The lists are taken by value, so passing the const table entry copies it and leaves it whole
    // for the failure text.
    EXPECT_EQ(zip_equally(c.lists), c.expected) << ::testing::PrintToString(c.lists);
  }
}

// Counts the copies made of it, so a test can see that each element is
// copied only where it must stand more than once.
struct Tracked {
  std::string name;
  int* copies;
  Tracked(std::string n, int* c) : name(std::move(n)), copies(c) {}
  // Copies share the counter through the pointer, so a copy of a copy is counted too.
  Tracked(const Tracked& other) : name(other.name), copies(other.copies) { ++*copies; }
  // Moves leave the counter alone, which is what lets the test tell them from copies.
  Tracked(Tracked&&) noexcept = default;
  Tracked& operator=(const Tracked&) = delete;
  Tracked& operator=(Tracked&&) noexcept = default;
};

TEST(ZipEquallyTest, CopiesOnlyRepeatedElements) {
  int copies = 0;
  std::vector<std::vector<Tracked>> lists(2);
  for (const char* n : {"a", "b", "c"}) lists[0].emplace_back(n, &copies);
  lists[1].emplace_back("x", &copies);
  // Moved in, because copying the argument would itself add to the count. With a longest length of
  // 3, "x" is copied in rounds 0 and 1 and moved in round 2, as 2 + 1 >= 3; "a", "b" and "c" each
  // stand once and are moved.
  const auto mixed = zip_equally(std::move(lists));
  ASSERT_EQ(mixed.size(), 6u);
  EXPECT_EQ(mixed[4].name, "c");
  EXPECT_EQ(mixed[5].name, "x");
  EXPECT_EQ(copies, 2);  // x stands three times
}

// In "08:00--12:00" one hyphen joins the times and the other is the single character allowed
// beside it. "08:00-12:000" matches because the pattern stops after two digits and the rest is
// ignored.
TEST(ParseTimeIntervalTest, ReadsTheTwoClockTimesAtTheStart) {
  struct Case {
    std::string text;
    std::string start, end;
  } cases[] = {
      {"08:00-12:00", "08:00", "12:00"},
      {"08:00 - 12:00", "08:00", "12:00"},
      {"08:00--12:00", "08:00", "12:00"},
      {"22:00-06:00", "22:00", "06:00"},
      {"08:00-12:00 daily", "08:00", "12:00"},
      {"08:00-12:000", "08:00", "12:00"},
      {"99:99-00:00", "99:99", "00:00"},
      // One character means one character, also when it takes several bytes.
      {"08:00\u00a0-\u00a012:00", "08:00", "12:00"},
      {"\u0660\u0668:\u0660\u0660-12:00", "\u0660\u0668:\u0660\u0660", "12:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_time_interval(c.text), std::make_pair(c.start, c.end)) << c.text;
  }
}

// Each text breaks one part of the pattern: two spaces where one character may stand, a leading
// space, a missing digit, a word or an en dash for the hyphen, dots for colons. The line feed is
// refused although it is one character, since the dot does not match it.
TEST(ParseTimeIntervalTest, RefusesOtherTextsWithAnEmptyMessage) {
  const std::string refused[] = {
      "08:00  -12:00", " 08:00-12:00",     "8:00-12:00",    "08:00-12:0", "08:00 to 12:00",
      "08.00-12.00",   "08:00\u201312:00", "08:00\n-12:00", "",
  };
  for (const auto& text : refused) {
    try {
      parse_time_interval(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), "") << text;
    }
  }
}

// The end is exact to the microsecond: with 12:00 as the end, half a second later is already
// outside. From 22:00 to 06:00, both 23:30 and 00:00 are inside and 12:00 is not.
TEST(IsTimeWithinIntervalTest, BothEndsBelongAndWindowsMayRunPastMidnight) {
  struct Case {
    minutes start, end;
    microseconds ref;
    bool expected;
  } cases[] = {
      {hours(8), hours(12), hours(7) + minutes(59) + seconds(59), false},
      {hours(8), hours(12), hours(8), true},
      {hours(8), hours(12), hours(12), true},
      {hours(8), hours(12), hours(12) + microseconds(500000), false},
      {hours(8), hours(12), hours(12) + seconds(30), false},
      {hours(12), hours(20), hours(12) + seconds(30), true},
      {hours(22), hours(6), hours(23) + minutes(30), true},
      {hours(22), hours(6), hours(0), true},
      {hours(22), hours(6), hours(6), true},
      {hours(22), hours(6), hours(6) + seconds(1), false},
      {hours(22), hours(6), hours(12), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_time_within_interval(c.ref, c.start, c.end), c.expected)
        << c.start.count() << "-" << c.end.count() << " at " << c.ref.count();
  }
  // With start equal to end every time belongs, even the microsecond just before 08:00, which is
  // the furthest from the start going forward.
  const microseconds any_time[] = {hours(0), hours(8), hours(8) - microseconds(1),
                                   hours(23) + minutes(59) + seconds(59)};
  for (microseconds ref : any_time) {
    EXPECT_TRUE(is_time_within_interval(ref, hours(8), hours(8))) << ref.count();
  }
}

class ListFilesTest : public ::testing::Test {
 protected:
  ListFilesTest() {
    std::string pattern = (fs::temp_directory_path() / "corvane-list-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so it needs the writable
    // buffer of a non-const string.
    _folder = mkdtemp(pattern.data());
    touch("a.mp4");
    touch("CLIP.MP4");
    touch("clip.Mp4");
    touch(".hidden.mp4");
    touch("notes.txt");
    touch("caf\xe9.mp4");  // Latin-1, not UTF-8
    // A folder whose name has the suffix: it must be left out for its type, and the file inside it
    // shows whether sub-folders are entered.
    fs::create_directory(_folder / "x.mp4");
    touch("x.mp4/inner.mp4");
    // Three links with matching names: only the one whose target is a regular file may be listed.
    // The target of the last never exists.
    fs::create_symlink(_folder / "a.mp4", _folder / "link-to-file.mp4");
    fs::create_symlink(_folder / "x.mp4", _folder / "link-to-folder.mp4");
    fs::create_symlink(_folder / "nowhere", _folder / "broken.mp4");
  }
  // remove_all deletes links themselves and does not follow them.
  ~ListFilesTest() override { fs::remove_all(_folder); }

  // The temporary stream closes at the end of the statement, so the file is complete when this
  // returns.
  void touch(const std::string& name) { std::ofstream(_folder / name) << "x"; }

  // Sorts by bytes, so capitals come before small letters. Expected names in the tables must be
  // written in that order.
  static List sorted(const PathList& list) {
    List paths(list.paths.begin(), list.paths.end());
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  fs::path _folder;
};

TEST_F(ListFilesTest, TakesRegularFilesWhoseLowerCasedNameHasASuffix) {
  const std::string folder = _folder.string();
  struct Case {
    std::vector<std::string> extensions;
    List names;
  } cases[] = {
      {{".mp4"},
       {".hidden.mp4", "CLIP.MP4", "a.mp4", "caf\xe9.mp4", "clip.Mp4", "link-to-file.mp4"}},
      {{".txt", ".mp4"},
       {".hidden.mp4", "CLIP.MP4", "a.mp4", "caf\xe9.mp4", "clip.Mp4", "link-to-file.mp4",
        "notes.txt"}},
      {{".MP4"}, {}},
      {{"mp4", ".txt"},
       {".hidden.mp4", "CLIP.MP4", "a.mp4", "caf\xe9.mp4", "clip.Mp4", "link-to-file.mp4",
        "notes.txt"}},
      {{"lip.mp4"}, {"CLIP.MP4", "clip.Mp4"}},
      {{}, {}},
      {{""},
       {".hidden.mp4", "CLIP.MP4", "a.mp4", "caf\xe9.mp4", "clip.Mp4", "link-to-file.mp4",
        "notes.txt"}},
  };
  for (const auto& c : cases) {
    List expected;
    for (const auto& name : c.names) expected.push_back(folder + "/" + name);
    EXPECT_EQ(sorted(list_files_with_extensions(folder, c.extensions)), expected)
        << ::testing::PrintToString(c.extensions);
  }
}

TEST_F(ListFilesTest, PathsKeepTheFolderAsWrittenWithOneSeparator) {
  const std::string folder = _folder.string();
  const std::vector<std::string> mp4 = {".mp4"};
  const List plain = sorted(list_files_with_extensions(folder, mp4));
  // Guards the comparison below, which two empty lists would also pass.
  ASSERT_EQ(plain.size(), 6u);
  EXPECT_EQ(sorted(list_files_with_extensions(folder + "/", mp4)), plain);

  // Not normalised: extra separators and dots stay as the caller wrote them.
  const auto doubled = sorted(list_files_with_extensions(folder + "//", mp4));
  EXPECT_EQ(doubled.front(), folder + "//.hidden.mp4");
  // Here the folder with the suffix is itself listed, so its inner file appears.
  const auto dotted = sorted(list_files_with_extensions(folder + "/./x.mp4", mp4));
  EXPECT_EQ(dotted, List{folder + "/./x.mp4/inner.mp4"});

  // Each path is followed by a NUL in the shared text, so it can be handed
  // to C interfaces as it stands.
  const auto list = list_files_with_extensions(folder, mp4);
  for (const auto path : list.paths) EXPECT_EQ(path.data()[path.size()], '\0');
}

TEST_F(ListFilesTest, FolderThatCannotBeListedFailsNamingThePath) {
  const std::string missing = (_folder / "missing").string();
  const std::string file = (_folder / "notes.txt").string();
  struct Case {
    std::string path;
    // The errno value expected in the exception's code; an empty path counts as missing.
    int error;
  } cases[] = {{missing, ENOENT}, {file, ENOTDIR}, {"", ENOENT}};
  for (const auto& c : cases) {
    try {
      list_files_with_extensions(c.path, {".mp4"});
      ADD_FAILURE() << "listed " << c.path;
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.code().value(), c.error) << c.path;
      EXPECT_EQ(e.path1().string(), c.path);
      EXPECT_NE(std::string(e.what()).find("[" + c.path + "]"), std::string::npos) << e.what();
    }
  }
}

TEST_F(ListFilesTest, UnreadableFolderFails) {
  // Root bypasses permission bits, so the listing would succeed and the test would fail.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  fs::permissions(_folder / "x.mp4", fs::perms::none);
  EXPECT_THROW(list_files_with_extensions((_folder / "x.mp4").string(), {".mp4"}),
               fs::filesystem_error);
  // Restores access so that the destructor can empty the folder. The check above is an EXPECT,
  // which lets the test go on to this line even when it fails.
  fs::permissions(_folder / "x.mp4", fs::perms::owner_all);
}

}  // namespace
}  // namespace corvane
