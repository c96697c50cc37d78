#include "playlist/source.h"

namespace corvane {

PlaylistItem PlaylistItem::make(std::string path, std::shared_ptr<Source> source) {
  auto text = std::make_shared<const std::string>(std::move(path));
  const std::string_view view = *text;
  return PlaylistItem{view, source_keeping(std::move(source), std::move(text))};
}

std::shared_ptr<Source> source_keeping(std::shared_ptr<Source> source,
                                       std::shared_ptr<const void> text) {
  // The aliasing constructor: the pointer is the source, the ownership is
  // that of an anchor holding both. Items thus need no third member, which
  // counts when a folder holds a hundred thousand files.
  struct Anchor {
    std::shared_ptr<Source> source;
    std::shared_ptr<const void> text;
  };
  Source* const pointer = source.get();
  auto anchor = std::make_shared<const Anchor>(Anchor{std::move(source), std::move(text)});
  return std::shared_ptr<Source>(std::move(anchor), pointer);
}

}  // namespace corvane
