/*
 * Turns a folder on disk into files judged for one day: the paths are read under a time limit,
 * names that are never media dropped, the rest ordered, and each name given its verdict. The
 * coroutine covers several folders at once and stops at raw paths or failures, which judge_listing
 * can judge later. Paths stay views of one shared text all the way, so that text has to travel
 * with them.
 */
#include "playlist/source_listing.h"

#include <fmt/printf.h>

#include <algorithm>
#include <random>

#include "files/file_name.h"
#include "files/list_files.h"
#include "files/time_limited_call.h"
#include "log/escape.h"
#include "log/log.h"
#include "playlist/file_name_date.h"

namespace corvane {

namespace {

// Seeded once from the system's entropy source; each listing draws a fresh
// permutation from where the previous one left off.
std::mt19937_64& random_engine() {
  // One engine for each thread, seeded at the first call there, so shuffles on different threads
  // need no lock.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

ListedFile judged(std::string_view path, const Regex& date_pattern,
                  std::chrono::year_month_day date) {
  FileNameDate read = file_name_date(date_pattern, path);
  // Asked before the missing date: "31-04-2024 x.mp4" matches the pattern but yields no day, and
  // must come out as BAD_NAME with its reason, not as UNDATED, which would play.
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
                                 ListingOrder order, std::chrono::milliseconds limit) {
  // The lambda copies both arguments, since a listing that overruns the limit goes on after this
  // call has thrown and the caller's strings may be gone.
  PathList listing = call_with_time_limit(
      folder, "listing",
      [folder, extensions] { return list_files_with_extensions(folder, extensions); }, limit);
  return judge_listing(listing, date_pattern, date, order);
}

SourceListing judge_listing(PathList& listing, const Regex& date_pattern,
                            std::chrono::year_month_day date, ListingOrder order) {
  auto& paths = listing.paths;
  // Erases from the caller's own listing, so judging it a second time finds no such names and logs
  // no second line.
  leave_out_never_media(paths);
  if (order == ListingOrder::SHUFFLED) {
    std::shuffle(paths.begin(), paths.end(), random_engine());
  } else {
    std::sort(paths.begin(), paths.end());
  }
  // The text is copied as a shared pointer, not moved out, which leaves `listing` fit for another
  // judging.
  SourceListing judged_listing{listing.text, {}};
  judged_listing.files.reserve(paths.size());
  for (const auto path : paths) judged_listing.files.push_back(judged(path, date_pattern, date));
  return judged_listing;
}

asio::awaitable<FolderListings> co_list_folders(const std::vector<std::string>& folders,
                                                const std::vector<std::string>& extensions,
                                                std::chrono::milliseconds limit) {
  // All are started at once, so a folder that hangs costs the limit once,
  // not once per folder.
  using Outcome = std::shared_ptr<time_limited::Outcome<PathList>>;
  std::vector<std::pair<std::string, Outcome>> started;
  FolderListings listings;
  for (const std::string& folder : folders) {
    // A folder named twice is started once: for /a, /b, /a two listings run.
    if (listings.contains(folder)) continue;
    try {
      started.emplace_back(folder, time_limited::start(folder, [folder, extensions] {
                             return list_files_with_extensions(folder, extensions);
                           }));
      // The empty entry marks the folder as seen for the test above. A start that throws leaves an
      // entry too, with its timeout text, but nothing in `started` to wait for.
      listings[folder];
    } catch (const FileSystemTimeout& e) {
      listings[folder].timeout = e.what();
    }
  }
  // One deadline for all waits, taken after the last start. With a limit of 5 s, a first folder
  // that uses it up leaves the second no further time, so the waits do not add up.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (const auto& [folder, outcome] : started) {
    FolderListing& listing = listings[folder];
    co_await time_limited::co_wait(folder, "listing", outcome, deadline);
    try {
      // Rethrows what went wrong in the listing; the handlers turn it into data, so one bad folder
      // does not cost the results of the others.
      listing.paths = time_limited::result_of(folder, "listing", limit, outcome);
    } catch (const std::filesystem::filesystem_error& e) {
      listing.error = e;
    } catch (const FileSystemTimeout& e) {
      listing.timeout = e.what();
    }
  }
  co_return listings;
}

}  // namespace corvane
