/*
 * Checks that a playlist item holds its own copy of the path text, and that a source pointer can
 * also keep a string alive for as long as the pointer itself lives.
 */
#include "playlist/source.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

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
  // With `source` gone, the text can live on only through `keeping`.
  source.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(*watch.lock(), "folder/clip.mp4");
  keeping.reset();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace corvane
