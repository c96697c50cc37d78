#include "text/regex.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "errors/error.h"

namespace corvane {
namespace {

TEST(RegexTest, CompileFailureNamesPatternMessageAndOffset) {
  try {
    Regex bad("^(\\d\\d)-(");
    FAIL() << "compiled";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(),
                 "Invalid regular expression '^(\\d\\d)-(': missing closing parenthesis at offset "
                 "9.");
  }
}

TEST(RegexTest, MatchesAtTheStartOnlyAndNeedNotReachTheEnd) {
  const Regex regex(R"((\d\d)-(\d\d))");
  EXPECT_EQ(regex.group_count(), 2u);
  auto match = regex.match("14-12 and more");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->group(0), "14-12");
  EXPECT_EQ(match->group(1), "14");
  EXPECT_EQ(match->group(2), "12");
  EXPECT_FALSE(regex.match("x14-12"));
  EXPECT_FALSE(regex.match(""));
}

TEST(RegexTest, GroupsThatTakeNoPartGiveNothing) {
  const Regex regex(R"((?P<day>\d\d)(x)?(?:-(\d\d))?)");
  auto match = regex.match("14");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->group("day"), "14");
  EXPECT_EQ(match->group(2), std::nullopt);
  EXPECT_EQ(match->group(3), std::nullopt);
  EXPECT_THROW(match->group(4), std::out_of_range);
  EXPECT_THROW(match->group("month"), std::out_of_range);
}

TEST(RegexTest, UnicodeClassesAndSubjectsThatAreNotUtf8) {
  // \d takes any Unicode decimal digit, and the dot one whole character.
  const Regex digits(R"((\d\d).(\d))");
  auto match = digits.match("\u0661\u0664\u00a0\uff12");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->group(1), "\u0661\u0664");
  EXPECT_EQ(match->group(2), "\uff12");

  // A name in Latin-1 is still matched; its invalid byte matches nothing.
  const Regex dated(R"((\d\d)-.*)");
  match = dated.match("14-caf\xe9.mp4");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->group(0), "14-caf");
  EXPECT_EQ(match->group(1), "14");
  // Anchored means at the first byte, also when that byte is invalid.
  EXPECT_FALSE(
      dated.match("\xe9"
                  "14-x"));
  EXPECT_FALSE(
      dated.match("\xff\xfe"
                  "14-x"));
  // \K moves the reported start, not the place where the match began.
  const Regex keep(R"(a\Kb)");
  match = keep.match("ab");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->group(0), "b");
}

TEST(RegexTest, DotStopsAtALineFeed) {
  const Regex regex("a.b");
  EXPECT_TRUE(regex.match("a-b"));
  EXPECT_FALSE(regex.match("a\nb"));
}

TEST(RegexTest, MovedRegexKeepsWorking) {
  Regex first("(a)");
  Regex second(std::move(first));
  auto match = second.match("a");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->group(1), "a");
  first = Regex("(b)");
  EXPECT_TRUE(first.match("b"));
}

}  // namespace
}  // namespace corvane
