/*
 * Runs each number of minutes through the three wordings from one table, so a case shows side by
 * side where the log form and the spelled-out form part: only 1 takes the singular "minute", while
 * 0 and -2 take the plural.
 */
#include "text/minutes_text.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(MinutesText, TheLogsFormAndThePeoplesForm) {
  const struct {
    std::int64_t minutes;
    std::string text;
    std::string every;
    std::string words;
  } cases[] = {
      {1, "1 minute(s)", "every 1 minute(s)", "every 1 minute"},
      {20, "20 minute(s)", "every 20 minute(s)", "every 20 minutes"},
      {0, "0 minute(s)", "every 0 minute(s)", "every 0 minutes"},
      {-2, "-2 minute(s)", "every -2 minute(s)", "every -2 minutes"},
      {2'000'000, "2000000 minute(s)", "every 2000000 minute(s)", "every 2000000 minutes"},
  };
  for (const auto& c : cases) {
    // Names the number in a failure, since every case shares these three expectations.
    SCOPED_TRACE(c.minutes);
    EXPECT_EQ(minutes_text(c.minutes), c.text);
    EXPECT_EQ(every_minutes_text(c.minutes), c.every);
    EXPECT_EQ(every_minutes_words(c.minutes), c.words);
  }
}

}  // namespace
}  // namespace corvane
