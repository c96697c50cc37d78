#ifndef CORVANE_PLAYLIST_PLAYLIST_H_
#define CORVANE_PLAYLIST_PLAYLIST_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "loop/asio.h"
#include "playlist/file_name_date.h"
#include "playlist/source.h"
#include "playlist/source_listing.h"
#include "text/regex.h"

namespace corvane {

struct PlaylistOptions {
  std::string name = "Untitled";
  // File-name suffixes of the files taken from the folders, compared with
  // lower-cased names as written (".mp4").
  std::vector<std::string> allowed_extensions;
  // How the lists of the sources are put together.
  SourceMixing source_mixing_function = SourceMixing::ZIP_EQUALLY;
  // A file name that this matches from its start carries a date: day, month
  // and year in groups 1 to 3. The file plays on that date only.
  std::string filename_with_a_date_pattern = DEFAULT_FILENAME_WITH_A_DATE_PATTERN;
  // When a build from the sources inside their windows yields nothing, build
  // again from all sources.
  bool ignore_playing_time_if_empty = false;
};

// A named, long-lived collection of source folders that builds itself into
// an ordered list of items and then hands them out one after another,
// endlessly. Each build reads the clock (which windows are open), lists the
// folders afresh, sorts or shuffles each folder's files, drops files dated
// for another day, mixes the folders' lists into one and restarts the cycle.
// Whoever holds the playlist sees a rebuild at its next get_next.
//
// All lines go to the general log. Failures are not caught here: they leave
// the operation and go to the caller. Not thread-safe; used from the event
// loop only.
class Playlist {
 public:
  using Options = PlaylistOptions;

  // Adds `sources`, then compiles the date pattern (ValueError from Regex
  // when it does not compile) and chooses the mixing rule (ValueError
  // "Unsupported <source_mixing_function>" for a value that names neither
  // rule). Keeps a reference to `clock`, which must outlive it.
  explicit Playlist(const Clock& clock, Options options = {},
                    const std::vector<SourceSettings>& sources = {});
  Playlist(const Playlist&) = delete;
  Playlist& operator=(const Playlist&) = delete;

  // Appends a source made from `settings`, or one per entry in order.
  void add_source(const SourceSettings& settings);
  void add_source(const std::vector<SourceSettings>& sources);

  // All sources, in the order of addition.
  const std::vector<std::shared_ptr<Source>>& get_sources() const { return _sources; }
  // The sources whose `active` is set, in the order of addition.
  std::vector<std::shared_ptr<Source>> get_active_sources() const;

  // Reads the clock once and sets `active` and `plays_today` of every
  // source: `active` when the time of day lies inside its window (if it has
  // one) and its day rules allow the day on which that window opened;
  // `plays_today` when they allow the local date.
  void check_sources();

  // The distinct start and end times of all windows, earliest first.
  std::vector<std::chrono::minutes> get_rebuild_schedule() const;

  // What one listing of a source gave: its items, and how many of its files
  // were left out for another day's date or for a name that gives no date.
  struct SourceContents {
    std::vector<PlaylistItem> items;
    std::uint64_t skipped_for_date = 0;
    std::uint64_t skipped_for_bad_name = 0;
  };

  // The items of one source, as list_source_folder decides them for today's
  // date: its folder's files with an allowed suffix, shuffled or sorted byte
  // by byte, without files dated for another day (each skipped one named in
  // a warning) and without files whose name the date pattern matches but
  // which give no date (each named in an error line), the lines in listing
  // order. A folder that is there but cannot be listed, or whose listing
  // ahead did not finish in time (FILE_SYSTEM_LIMIT), gives nothing: before
  // count_missing_folders_as_empty with the warning "<path> is missing or
  // unreadable (<reason>); it plays as empty until it is back.", after it
  // with a debug line. A folder that does not exist fails with the
  // file-system error, unless missing folders count as empty. A folder
  // listed ahead (list_folders_ahead) is not read again; any other is
  // listed here, on the caller's thread and without a time limit.
  // The listing ahead is put in order here (see judge_listing).
  SourceContents get_source_contents(const std::shared_ptr<Source>& source);

  // From now on a folder that is missing or cannot be listed gives no
  // files, with a debug line, instead of failing the build. For a running
  // system, whose folder watches tell about such folders.
  void count_missing_folders_as_empty() { _missing_folders_are_empty = true; }

  // Builds the items anew from the active sources (or from all whose day
  // rules allow today) and restarts the cycle. An empty result falls back to
  // those once when so configured, else is logged as empty. After a failure the playlist is
  // left without items.
  void build(bool use_only_active_sources = true);

  // Lists the folders of all sources as co_list_folders does (off the
  // event loop's thread, within FILE_SYSTEM_LIMIT) and keeps the listings
  // for the builds that follow, until forget_listings: those builds then
  // read no folder themselves. A listing that did not finish in time counts
  // as a folder that cannot be listed.
  asio::awaitable<void> list_folders_ahead();
  void forget_listings() { _listed_ahead.clear(); }

  // Whether the latest build produced no item.
  bool is_empty() const { return _items.empty(); }
  // The items of the latest build, in playlist order.
  const std::vector<PlaylistItem>& get_items() const { return _items; }
  // The next item of the endless cycle over the latest build's items;
  // nothing, at once and every time, when there are no items.
  std::optional<PlaylistItem> get_next();

  // How many files all builds so far have left out for another day's date
  // in their name, counted once per build.
  std::uint64_t skipped_for_date() const { return _skipped_for_date; }
  // The same for names that the date pattern matches but that give no date.
  std::uint64_t skipped_for_bad_name() const { return _skipped_for_bad_name; }

 private:
  using MixingFunction = std::vector<PlaylistItem> (*)(std::vector<std::vector<PlaylistItem>>);

  static MixingFunction mixing_function(SourceMixing rule);
  void _log_built(std::size_t sources, std::size_t files) const;
  void _tell_unlisted(const Source& source, const std::string& reason) const;

  const Clock& _clock;
  std::vector<std::shared_ptr<Source>> _sources;

 public:
  std::string name;

 private:
  std::vector<std::string> _allowed_extensions;
  Regex _filename_with_a_date_regex;
  bool _ignore_playing_time_if_empty;
  bool _missing_folders_are_empty = false;
  FolderListings _listed_ahead;
  MixingFunction _source_mixing_function;
  std::vector<PlaylistItem> _items;
  std::size_t _items_cycle = 0;  // index of the item get_next gives next
  std::uint64_t _skipped_for_date = 0;
  std::uint64_t _skipped_for_bad_name = 0;
};

}  // namespace corvane

#endif  // CORVANE_PLAYLIST_PLAYLIST_H_
