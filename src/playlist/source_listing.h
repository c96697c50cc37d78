#ifndef CORVANE_PLAYLIST_SOURCE_LISTING_H_
#define CORVANE_PLAYLIST_SOURCE_LISTING_H_

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/list_files.h"
#include "files/time_limited_call.h"
#include "loop/asio.h"
#include "text/regex.h"

namespace corvane {

// What the name of a listed file says about the day asked for.
enum class FileVerdict {
  UNDATED,      // the date pattern does not match the name: plays every day
  DATED_TODAY,  // the name carries the day asked for: plays
  OTHER_DAY,    // the name carries another day: skipped
  BAD_NAME,     // the pattern matches the name but gives no date: skipped
};

// In which order a source's files come.
enum class ListingOrder {
  SORTED,    // ascending, byte by byte: capitals before small letters, "10" before "9"
  SHUFFLED,  // a fresh uniformly random permutation at every listing
};

struct ListedFile {
  std::string_view path;  // a view of characters owned by the listing's `text`
  FileVerdict verdict = FileVerdict::UNDATED;
  std::string problem;  // for BAD_NAME, why the name gives no date; else empty

  bool plays() const {
    return verdict == FileVerdict::UNDATED || verdict == FileVerdict::DATED_TODAY;
  }
};

// One listing of a source folder, judged for one day.
struct SourceListing {
  // Owns the characters of every path; whoever keeps it may keep views of
  // them (a playlist hands it to its items through their source pointer).
  std::shared_ptr<const void> text;
  std::vector<ListedFile> files;  // every listed file, in the order asked for

  // How many files got `verdict`.
  std::size_t count(FileVerdict verdict) const;
};

// Whether a file named `name` (its last path component) is never media,
// whatever its suffix: names beginning with "._" are the notes of a file's
// details that macOS writes beside every file it copies to a stick or a
// share. The folder watches ask this too, so such a file is no change.
bool is_never_media(std::string_view name);

// The one rule for which files of a source folder play on `date`: the files
// that list_files_with_extensions takes from `folder` with `extensions`,
// less those that is_never_media leaves out (each named in the debug line
// "Leaving out <path>: names beginning with '._' hold macOS file details,
// not media."), sorted or shuffled as `order` says, each judged by the
// date that file_name_date reads from its name with `date_pattern`.
// Nothing else is logged: what to tell about skipped files is the caller's.
//
// The folder is listed on a thread of its own (see call_with_time_limit):
// a share that stops answering holds that thread, not the caller. Fails as
// list_files_with_extensions does when the folder cannot be listed
// (std::filesystem::filesystem_error naming `folder`), and with
// FileSystemTimeout when the listing does not finish within `limit` or an
// earlier one of the folder still has not; never fails on a name.
SourceListing list_source_folder(const std::string& folder,
                                 const std::vector<std::string>& extensions,
                                 const Regex& date_pattern, std::chrono::year_month_day date,
                                 ListingOrder order,
                                 std::chrono::milliseconds limit = FILE_SYSTEM_LIMIT);

// The judging half of list_source_folder, for a listing already taken.
// The listing's paths are put in the order asked for, less the names that
// are never media, and not copied: the files are views of its text, and
// judging it again gives the same files (in a new order when shuffled).
SourceListing judge_listing(PathList& listing, const Regex& date_pattern,
                            std::chrono::year_month_day date, ListingOrder order);

// What a listing of one folder, taken ahead of a build, gave: its paths
// (unjudged), or the file-system error, or the text of the FileSystemTimeout.
struct FolderListing {
  std::optional<PathList> paths;
  std::optional<std::filesystem::filesystem_error> error;
  std::string timeout;
};
using FolderListings = std::map<std::string, FolderListing>;

// Lists each of `folders` as list_files_with_extensions does, each on a
// thread of its own and all at once, within `limit` in all, without holding
// the event loop. The listings by folder.
asio::awaitable<FolderListings> co_list_folders(
    const std::vector<std::string>& folders, const std::vector<std::string>& extensions,
    std::chrono::milliseconds limit = FILE_SYSTEM_LIMIT);

}  // namespace corvane

#endif  // CORVANE_PLAYLIST_SOURCE_LISTING_H_
