/*
 * Checks percentile against a table of unsorted, single and repeated values, with p on and just
 * beside a rank's boundary.
 */
#include "testing/figures.h"

#include <gtest/gtest.h>

namespace corvane::testing {
namespace {

TEST(PercentileTest, GivesTheNearestRankOfTheValuesInAnyOrder) {
  const std::vector<double> ten = {7, 3, 10, 1, 9, 2, 8, 4, 6, 5};
  const struct {
    std::vector<double> values;
    double p;
    double expected;
  } cases[] = {
      {ten, 0, 1},     {ten, 0.05, 1},  {ten, 0.1, 1},       {ten, 0.11, 2},
      {ten, 0.5, 5},   {ten, 0.9, 9},   {ten, 0.99, 10},     {ten, 1, 10},
      {{4.5}, 0, 4.5}, {{4.5}, 1, 4.5}, {{2, 2, 1}, 0.5, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.values) + " at " + std::to_string(c.p));
    // Exact comparison works because percentile returns one of the values themselves, never an
    // interpolated one.
    EXPECT_EQ(percentile(c.values, c.p), c.expected);
  }
}

}  // namespace
}  // namespace corvane::testing
