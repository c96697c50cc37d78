/*
 * Packs texts back to back into heap blocks: add() measures all parts first, so a text never
 * straddles two blocks, then copies them at the shared write position.
 */
#include "text/text_blocks.h"

#include <algorithm>
#include <cstring>

namespace corvane {

namespace {
constexpr std::size_t LARGEST_BLOCK = 256 * 1024;
}

std::string_view TextBlocks::add(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const auto part : parts) size += part.size();
  if (size + 1 > _free) {
    // A text of 5000 characters arriving first gets 5001 bytes, not 4096.
    const std::size_t block = std::max(_block_size, size + 1);
    _blocks.push_back(std::make_unique_for_overwrite<char[]>(block));
    _next = _blocks.back().get();
    _free = block;
    _block_size = std::min(_block_size * 2, LARGEST_BLOCK);
  }
  char* const start = _next;
  for (const auto part : parts) {
    std::memcpy(_next, part.data(), part.size());
    _next += part.size();
  }
  *_next++ = '\0';
  _free -= size + 1;
  return {start, size};
}

}  // namespace corvane
