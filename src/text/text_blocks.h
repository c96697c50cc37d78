#ifndef CORVANE_TEXT_TEXT_BLOCKS_H_
#define CORVANE_TEXT_TEXT_BLOCKS_H_

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace corvane {

// Storage for many short texts that are only ever added: they are copied
// into blocks that never move, so a view of a text stays valid for as long
// as the TextBlocks lives, however many texts follow it. Blocks start small
// and grow to a fixed size, so a few texts cost little and many waste at
// most part of one block.
class TextBlocks {
 public:
  // Copies the concatenation of `parts` followed by a NUL and gives a view
  // of it (without the NUL).
  std::string_view add(std::initializer_list<std::string_view> parts);

 private:
  std::vector<std::unique_ptr<char[]>> _blocks;
  char* _next = nullptr;
  std::size_t _free = 0;
  std::size_t _block_size = 4096;
};

}  // namespace corvane

#endif  // CORVANE_TEXT_TEXT_BLOCKS_H_
