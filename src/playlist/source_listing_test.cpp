/*
 * Runs the folder listing on real files in a temporary folder and checks the verdicts, the two
 * orders, the lifetime of the paths, the names left out and the failure for a missing folder. The
 * day is passed in as a fixed date, so the results do not depend on when the tests run. Tests that
 * need other names write them to a folder of their own beside the fixture's.
 */
#include "playlist/source_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/log_capture.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

using namespace std::chrono;
using Strings = std::vector<std::string>;

constexpr auto TODAY = 2024y / December / 14;
const std::vector<std::string> EXTENSIONS = {".mp4", ".jpg"};
// Day, month and year in that order, then anything. It checks digits only, so 31-04-2024 matches
// and is left for the date reading to refuse.
const Regex DATE_PATTERN(R"(^(\d\d)-(\d\d)-(\d\d\d\d).*)");

Strings paths_of(const SourceListing& listing) {
  Strings out;
  for (const auto& file : listing.files) out.emplace_back(file.path);
  return out;
}

class SourceListingTest : public ::testing::Test {
 protected:
  // Seven of these entries are listed: notes.txt has an extension not asked for, and sub.mp4 is a
  // folder despite its name.
  SourceListingTest() {
    for (const char* name : {"b.mp4", "C.mp4", "10.mp4", "9.jpg", "14-12-2024 today.mp4",
                             "15-12-2024 tomorrow.mp4", "31-04-2024 no date.mp4", "notes.txt"}) {
      t.write(std::string("media/") + name);
    }
    t.make_folder("media/sub.mp4");
  }

  std::string file(const std::string& name) const { return t / ("media/" + name); }

  testing::TempFolder t;
};

TEST_F(SourceListingTest, JudgesEveryFileForTheDayInByteOrder) {
  const SourceListing listing =
      list_source_folder(t / "media", EXTENSIONS, DATE_PATTERN, TODAY, ListingOrder::SORTED);
  // In byte order digits come before capitals and capitals before small letters, so "10.mp4" is
  // first, "9.jpg" follows "31-04-2024", and "C.mp4" precedes "b.mp4".
  const struct {
    std::string name;
    FileVerdict verdict;
    std::string problem;
  } expected[] = {
      {"10.mp4", FileVerdict::UNDATED, ""},
      {"14-12-2024 today.mp4", FileVerdict::DATED_TODAY, ""},
      {"15-12-2024 tomorrow.mp4", FileVerdict::OTHER_DAY, ""},
      {"31-04-2024 no date.mp4", FileVerdict::BAD_NAME, "31-04-2024 is not a calendar date"},
      {"9.jpg", FileVerdict::UNDATED, ""},
      {"C.mp4", FileVerdict::UNDATED, ""},
      {"b.mp4", FileVerdict::UNDATED, ""},
  };
  // Fatal when the sizes differ, as the loop below indexes `expected` by the listing's positions.
  ASSERT_EQ(listing.files.size(), std::size(expected))
      << ::testing::PrintToString(paths_of(listing));
  for (std::size_t i = 0; i < listing.files.size(); ++i) {
    const ListedFile& got = listing.files[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(got.path, file(expected[i].name));
    EXPECT_EQ(got.verdict, expected[i].verdict);
    EXPECT_EQ(got.problem, expected[i].problem);
    EXPECT_EQ(got.plays(), expected[i].verdict == FileVerdict::UNDATED ||
                               expected[i].verdict == FileVerdict::DATED_TODAY);
  }
  // The undated ones are 10.mp4, 9.jpg, C.mp4 and b.mp4; with one file for each other verdict that
  // makes all seven.
  EXPECT_EQ(listing.count(FileVerdict::UNDATED), 4u);
  EXPECT_EQ(listing.count(FileVerdict::DATED_TODAY), 1u);
  EXPECT_EQ(listing.count(FileVerdict::OTHER_DAY), 1u);
  EXPECT_EQ(listing.count(FileVerdict::BAD_NAME), 1u);

  // Another day turns the verdicts of the dated names, and of those only.
  const SourceListing tomorrow = list_source_folder(t / "media", EXTENSIONS, DATE_PATTERN,
                                                    2024y / December / 15, ListingOrder::SORTED);
  // Positions 1 and 2 are the names of the 14th and the 15th, which swap roles when the day asked
  // for moves on by one.
  EXPECT_EQ(tomorrow.files[1].verdict, FileVerdict::OTHER_DAY);
  EXPECT_EQ(tomorrow.files[2].verdict, FileVerdict::DATED_TODAY);
  EXPECT_EQ(tomorrow.count(FileVerdict::UNDATED), 4u);
  EXPECT_EQ(tomorrow.count(FileVerdict::BAD_NAME), 1u);
}

TEST_F(SourceListingTest, AShuffledListingHoldsEveryFileOnceAndDrawsAnew) {
  for (int i = 0; i < 40; ++i) t.write("many/clip" + std::to_string(i) + ".mp4");
  const SourceListing sorted =
      list_source_folder(t / "many", EXTENSIONS, DATE_PATTERN, TODAY, ListingOrder::SORTED);
  std::set<Strings> orders;
  for (int draw = 0; draw < 4; ++draw) {
    const SourceListing shuffled =
        list_source_folder(t / "many", EXTENSIONS, DATE_PATTERN, TODAY, ListingOrder::SHUFFLED);
    Strings paths = paths_of(shuffled);
    // The drawn order is kept before the sort below destroys it; the sorted copy then shows that
    // no file was lost or doubled.
    orders.insert(paths);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, paths_of(sorted));
  }
  // Four equal draws of 40 files would happen once in (40!)^3 runs.
  EXPECT_GT(orders.size(), 1u);
}

TEST_F(SourceListingTest, ThePathsLiveAsLongAsTheirText) {
  std::shared_ptr<const void> text;
  std::vector<std::string_view> paths;
  {
    SourceListing listing =
        list_source_folder(t / "media", EXTENSIONS, DATE_PATTERN, TODAY, ListingOrder::SORTED);
    // Only the text is kept. The vector of files goes at the end of the block, so the views are
    // good afterwards only if they point into the text and not into the listing.
    text = listing.text;
    for (const auto& file : listing.files) paths.push_back(file.path);
  }
  ASSERT_EQ(paths.size(), 7u);
  EXPECT_EQ(paths.front(), file("10.mp4"));  // read after the listing itself has gone
  EXPECT_EQ(paths.back(), file("b.mp4"));
}

TEST_F(SourceListingTest, NamesBeginningWithDotUnderscoreAreLeftOutWithADebugLine) {
  // Two are to go, "._clip.mp4" and "._.jpg". The others hold near misses: "_.clip.mp4" has the
  // characters the other way round, and "a._b.mp4" has them, but not at the start.
  for (const char* name : {"._clip.mp4", "._.jpg", "clip.mp4", "_.clip.mp4", "a._b.mp4"}) {
    t.write(std::string("mac/") + name);
  }
  testing::LogCapture log;
  const SourceListing listing =
      list_source_folder(t / "mac", EXTENSIONS, DATE_PATTERN, TODAY, ListingOrder::SORTED);
  EXPECT_EQ(paths_of(listing),
            (Strings{t / "mac/_.clip.mp4", t / "mac/a._b.mp4", t / "mac/clip.mp4"}));
  std::vector<std::string> lines = log.messages(spdlog::level::debug);
  // Names are left out before the listing is sorted, so the lines come in whatever order the
  // folder was read; sorting them makes the comparison steady.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (Strings{"Leaving out " + t / "mac/._.jpg" +
                                ": names beginning with '._' hold macOS file details, not media.",
                            "Leaving out " + t / "mac/._clip.mp4" +
                                ": names beginning with '._' hold macOS file details, not media."}));
  EXPECT_TRUE(log.messages(spdlog::level::info).empty());
}

TEST_F(SourceListingTest, AFolderThatCannotBeListedFailsAsTheListingDoes) {
  // The error has to come through the time-limited call with its type intact, not as a timeout or
  // an empty listing.
  EXPECT_THROW(
      list_source_folder(t / "missing", EXTENSIONS, DATE_PATTERN, TODAY, ListingOrder::SORTED),
      std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace corvane
