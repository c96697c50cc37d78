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
    EXPECT_EQ(file_name_date(pattern, c.path), c.date) << c.path;
  }
}

TEST(FileNameDateTest, NumbersBeyondTheCalendarAreRefusedNotWrapped) {
  // 4294967310 would wrap to 14 in 32 bits, and 65547 to the year 11 in 16.
  const Regex pattern(R"(^(\d+)-(\d+)-(\d+))");
  const char* const paths[] = {"/m/4294967310-12-2024.mp4", "/m/14-4294967308-2024.mp4",
                               "/m/14-12-65547.mp4", "/m/99999999999999999999999-12-2024.mp4",
                               "/m/14-12-0.mp4"};
  for (const char* path : paths) {
    EXPECT_THROW(file_name_date(pattern, path), ValueError) << path;
  }
}

}  // namespace
}  // namespace corvane
