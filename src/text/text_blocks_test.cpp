/*
 * Adds thousands of texts before reading any back, so a block that moved or was overwritten on the
 * way would show in the final comparison.
 */
#include "text/text_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

TEST(TextBlocksTest, ViewsStayValidAndNulTerminatedWhileTextsAreAdded) {
  TextBlocks blocks;
  std::vector<std::string_view> views;
  std::vector<std::string> expected;
  for (int i = 0; i < 20000; ++i) {
    const std::string name = "clip " + std::to_string(i) + ".mp4";
    views.push_back(blocks.add({"/media", "/", name}));
    expected.push_back("/media/" + name);
  }
  const std::string huge(1 << 20, 'x');  // larger than any block
  views.push_back(blocks.add({huge}));
  expected.push_back(huge);
  // The huge text filled its own block exactly, so even this lone NUL needs a new one.
  views.push_back(blocks.add({}));
  expected.push_back("");
  for (std::size_t i = 0; i < views.size(); ++i) {
    ASSERT_EQ(views[i], expected[i]);
    ASSERT_EQ(views[i].data()[views[i].size()], '\0');
  }
}

}  // namespace
}  // namespace corvane
