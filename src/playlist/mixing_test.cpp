/*
 * Checks the even interleaving by the order of its result and by the number of copies it makes.
 * One test runs a table of string lists, the other passes elements that count their own copies in
 * a shared counter.
 */
#include "playlist/mixing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using Lists = std::vector<std::vector<std::string>>;
using List = std::vector<std::string>;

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
    EXPECT_EQ(zip_equally(c.lists), c.expected) << ::testing::PrintToString(c.lists);
  }
}

// Counts the copies made of it, so a test can see that each element is
// copied only where it must stand more than once.
struct Tracked {
  std::string name;
  int* copies;
  Tracked(std::string n, int* c) : name(std::move(n)), copies(c) {}
  Tracked(const Tracked& other) : name(other.name), copies(other.copies) { ++*copies; }
  // Being noexcept matters: a growing vector copies elements whose move may throw, and the
  // emplace_back calls in the test would then add to the count.
  Tracked(Tracked&&) noexcept = default;
  Tracked& operator=(const Tracked&) = delete;
  Tracked& operator=(Tracked&&) noexcept = default;
};

TEST(ZipEquallyTest, CopiesOnlyRepeatedElements) {
  int copies = 0;
  std::vector<std::vector<Tracked>> lists(2);
  for (const char* n : {"a", "b", "c"}) lists[0].emplace_back(n, &copies);
  lists[1].emplace_back("x", &copies);
  // Moved in, because copying the argument would count as well. x is copied in rounds 0 and 1 and
  // moved in round 2.
  const auto mixed = zip_equally(std::move(lists));
  ASSERT_EQ(mixed.size(), 6u);
  EXPECT_EQ(mixed[4].name, "c");
  EXPECT_EQ(mixed[5].name, "x");
  EXPECT_EQ(copies, 2);  // x stands three times
}

}  // namespace
}  // namespace corvane
