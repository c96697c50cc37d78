#include "playlist/file_name_date.h"

#include <gtest/gtest.h>

#include "errors/error.h"
#include "playlist/playlist.h"

namespace corvane {
namespace {

using namespace std::chrono;

TEST(FileNameDateTest, ReadsTheDateAtTheStartOfTheFileNameOnly) {
  const Regex pattern(DEFAULT_FILENAME_WITH_A_DATE_PATTERN);
  const struct {
    const char* path;
    std::optional<year_month_day> date;
  } cases[] = {
      {"/media/14-12-2024 promo.mp4", 2024y / December / 14},
      {"14-12-2024.mp4", 2024y / December / 14},
      {"/media/29-02-2024.mp4", 2024y / February / 29},
      // The folder's name carries no date of the file.
      {"/14-12-2024/clip.mp4", std::nullopt},
      {"/media/clip 14-12-2024.mp4", std::nullopt},
      {"/media/2024-12-14.mp4", std::nullopt},
      {"/media/4-12-2024.mp4", std::nullopt},
      // A byte that is not UTF-8 before the date: no match after it either.
      {"/media/\xff"
       "14-12-2024.mp4",
       std::nullopt},
      // Arabic-Indic digits are digits too.
      {"/media/\xd9\xa1\xd9\xa4-12-2024.mp4", 2024y / December / 14},
  };
  for (const auto& c : cases) {
    const FileNameDate read = file_name_date(pattern, c.path);
    EXPECT_EQ(read.date, c.date) << c.path;
    EXPECT_EQ(read.problem, "") << c.path;
  }
}

TEST(FileNameDateTest, NumbersBeyondTheCalendarAreRefusedNotWrapped) {
  // 4294967310 would wrap to 14 in 32 bits, and 65547 to the year 11 in 16.
  const Regex pattern(R"(^(\d+)-(\d+)-(\d+))");
  const struct {
    const char* path;
    const char* problem;
  } cases[] = {
      {"/m/4294967310-12-2024.mp4", "4294967310-12-2024 is not a calendar date"},
      {"/m/14-4294967308-2024.mp4", "14-4294967308-2024 is not a calendar date"},
      {"/m/14-12-65547.mp4", "14-12-65547 is not a calendar date"},
      {"/m/99999999999999999999999-12-2024.mp4",
       "99999999999999999999999-12-2024 is not a calendar date"},
      {"/m/14-12-0.mp4", "14-12-0 is not a calendar date"},
  };
  for (const auto& c : cases) {
    const FileNameDate read = file_name_date(pattern, c.path);
    EXPECT_EQ(read.date, std::nullopt) << c.path;
    EXPECT_EQ(read.problem, c.problem) << c.path;
  }
}

TEST(FileNameDateTest, AMatchThatPcreGivesUpOnIsAProblemNotAFailure) {
  // Backtracks through every way of splitting the a's before failing at ".".
  const Regex pattern(R"(^(\d*)(\d*)(\d*)(a|aa)+$)", 1000);
  const FileNameDate read = file_name_date(pattern, "/m/" + std::string(40, 'a') + ".mp4");
  EXPECT_EQ(read.date, std::nullopt);
  EXPECT_EQ(read.problem, "the date pattern could not be matched: match limit exceeded");
  // Within the limit the same pattern simply does not match.
  EXPECT_EQ(file_name_date(pattern, "/m/aaa.mp4").problem, "");
  EXPECT_EQ(bad_file_name_line("/m/x.mp4", read.problem),
            "Skipping: /m/x.mp4 (reason: the date pattern could not be matched: match limit "
            "exceeded).");
}

}  // namespace
}  // namespace corvane
