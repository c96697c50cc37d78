#include "playlist/source_listing.h"

#include <fmt/printf.h>

#include <algorithm>
#include <random>

#include "files/file_name.h"
#include "files/list_files.h"
#include "log/escape.h"
#include "log/log.h"
#include "playlist/file_name_date.h"

namespace corvane {

namespace {

// Seeded once from the system's entropy source; each listing draws a fresh
// permutation from where the previous one left off.
std::mt19937_64& random_engine() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

ListedFile judged(std::string_view path, const Regex& date_pattern,
                  std::chrono::year_month_day date) {
  FileNameDate read = file_name_date(date_pattern, path);
  if (!read.problem.empty())
    return ListedFile{path, FileVerdict::BAD_NAME, std::move(read.problem)};
  if (!read.date) return ListedFile{path, FileVerdict::UNDATED, {}};
  return ListedFile{
      path, *read.date == date ? FileVerdict::DATED_TODAY : FileVerdict::OTHER_DAY, {}};
}

// Drops the paths whose names are never media, each with its debug line.
void leave_out_never_media(std::vector<std::string_view>& paths) {
  std::erase_if(paths, [](std::string_view path) {
    if (!is_never_media(file_name_of(path))) return false;
    general_log().debug(fmt::sprintf(
        "Leaving out %s: names beginning with '._' hold macOS file details, not media.",
        escape_control(path)));
    return true;
  });
}

}  // namespace

bool is_never_media(std::string_view name) { return name.starts_with("._"); }

std::size_t SourceListing::count(FileVerdict verdict) const {
  return static_cast<std::size_t>(std::count_if(
      files.begin(), files.end(), [verdict](const ListedFile& f) { return f.verdict == verdict; }));
}

SourceListing list_source_folder(const std::string& folder,
                                 const std::vector<std::string>& extensions,
                                 const Regex& date_pattern, std::chrono::year_month_day date,
                                 ListingOrder order) {
  PathList listing = list_files_with_extensions(folder, extensions);
  auto& paths = listing.paths;
  leave_out_never_media(paths);
  if (order == ListingOrder::SHUFFLED) {
    std::shuffle(paths.begin(), paths.end(), random_engine());
  } else {
    std::sort(paths.begin(), paths.end());
  }
  SourceListing judged_listing{std::move(listing.text), {}};
  judged_listing.files.reserve(paths.size());
  for (const auto path : paths) judged_listing.files.push_back(judged(path, date_pattern, date));
  return judged_listing;
}

}  // namespace corvane
