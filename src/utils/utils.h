#ifndef CORVANE_UTILS_UTILS_H_
#define CORVANE_UTILS_UTILS_H_

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/regex.h"

namespace corvane {

// The paths of a folder listing. Their characters are kept back to back in
// a few large blocks owned by `text`, each path followed by a NUL, so a
// listing of many files costs little more than its characters, and whoever
// keeps `text` may keep views of it.
struct PathList {
  std::shared_ptr<const void> text;
  std::vector<std::string_view> paths;  // views of characters owned by `text`
};

// Lists the files of the folder `path` whose lower-cased names end with one of
// `extensions`, in the order in which the file system delivers them. One level
// only: sub-folders are not entered.
//
// Names are lower-cased in ASCII only and compared byte for byte with each
// suffix as written: a suffix with capital letters never matches, an empty
// suffix matches every name, no suffix at all matches none. Only entries whose
// name qualifies are then tested: they must be regular files, a symbolic link
// counting as its target (an entry whose target cannot be examined is left
// out). Each path is `path` as written, the separator "/" unless `path`
// already ends with one, and the entry's name, bytes unchanged.
//
// Fails with std::filesystem::filesystem_error, naming `path`, when the
// folder is missing, no folder or unreadable.
PathList list_files_with_extensions(const std::string& path,
                                    const std::vector<std::string>& extensions);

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

// The pattern of a daily window text: two clock times of two digits, a colon
// and two digits, joined by a hyphen-minus with at most one character of any
// kind on either side.
extern const Regex TIME_INTERVAL_REGEX;

// Reads a window text such as "08:00-12:00" at its start (anything after the
// end time is ignored) and gives the start and end texts. The digits are not
// range-checked. Fails with ValueError with an empty message when `text`
// does not match TIME_INTERVAL_REGEX.
std::pair<std::string, std::string> parse_time_interval(std::string_view text);

// Whether the time of day `ref_time` lies in the daily window from
// `start_time` to `end_time`, both ends included. A window whose start is
// later than its end runs past midnight; one whose start equals its end
// covers the whole day. All three are durations since midnight.
bool is_time_within_interval(std::chrono::microseconds ref_time,
                             std::chrono::microseconds start_time,
                             std::chrono::microseconds end_time);

}  // namespace corvane

#endif  // CORVANE_UTILS_UTILS_H_
