#ifndef CORVANE_PLAYLIST_MIXING_H_
#define CORVANE_PLAYLIST_MIXING_H_

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace corvane {

// Interleaves `lists` evenly: every non-empty list is repeated from its start
// up to the length L of the longest one, and the result takes the first
// element of each list in turn, then the second of each, up to the L-th.
// Empty lists are dropped, so the result has L elements per non-empty list.
// An element is moved into the place where it stands last and copied into
// the places before that.
template <typename T>
std::vector<T> zip_equally(std::vector<std::vector<T>> lists) {
  std::size_t longest = 0;
  for (const auto& list : lists) longest = std::max(longest, list.size());
  std::erase_if(lists, [](const std::vector<T>& list) { return list.empty(); });
  if (lists.size() == 1) return std::move(lists.front());

  std::vector<T> mixed;
  mixed.reserve(lists.size() * longest);
  for (std::size_t round = 0; round < longest; ++round) {
    for (auto& list : lists) {
      T& element = list[round % list.size()];
      if (round + list.size() >= longest) {
        mixed.push_back(std::move(element));
      } else {
        mixed.push_back(element);
      }
    }
  }
  return mixed;
}

}  // namespace corvane

#endif  // CORVANE_PLAYLIST_MIXING_H_
