/*
 * Builds one list of files from several sources and hands the files out one by one in an endless
 * cycle. A build marks by the local clock which sources play, turns the folder of each chosen
 * source into items, and merges these lists with the mixing function picked at construction.
 * list_folders_ahead may fetch the listings on the event loop beforehand; a build uses what it
 * finds there by path and lists the other folders itself, blocking its caller meanwhile.
 */
#include "playlist/playlist.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <filesystem>

#include "clock/window.h"
#include "errors/error.h"
#include "files/list_files.h"
#include "log/background_sink.h"
#include "log/escape.h"
#include "log/log.h"
#include "playlist/file_name_date.h"
#include "playlist/mixing.h"
#include "playlist/source_listing.h"

namespace corvane {

namespace {

constexpr const char* SKIPPING_MESSAGE = "Skipping: %s (reason: filename date ≠ today).";
constexpr const char* FALLBACK_MESSAGE =
    "Building playlist %s while ignoring <playing_time> of the sources.";
constexpr const char* EMPTY_MESSAGE = "Playlist %s is empty.";
constexpr const char* UNLISTED_MESSAGE = "Cannot list %s (%s); it counts as empty.";
constexpr const char* UNREADABLE_MESSAGE =
    "%s is missing or unreadable (%s); it plays as empty until it is back.";

// Whether a listing failed because the folder is not there at all (rather
// than there and unreadable).
bool is_missing(const std::error_code& error) {
  // A path that runs through a plain file, or ends at one, counts as missing too.
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}
constexpr const char* BUILT_MESSAGE =
    "Playlist %s has been built from %i source(s) and %i file(s).";

// Joins the lists in source order, moving the items into space reserved for all of them.
std::vector<PlaylistItem> chain(std::vector<std::vector<PlaylistItem>> lists) {
  std::size_t total = 0;
  for (const auto& list : lists) total += list.size();
  std::vector<PlaylistItem> items;
  items.reserve(total);
  for (auto& list : lists) std::move(list.begin(), list.end(), std::back_inserter(items));
  return items;
}

}  // namespace

Playlist::Playlist(const Clock& clock, Options options, const std::vector<SourceSettings>& sources)
    : _clock(clock),
      name(std::move(options.name)),
      _allowed_extensions(std::move(options.allowed_extensions)),
      _filename_with_a_date_regex(std::move(options.filename_with_a_date_pattern)),
      _ignore_playing_time_if_empty(options.ignore_playing_time_if_empty),
      _source_mixing_function(mixing_function(options.source_mixing_function)) {
  add_source(sources);
}

Playlist::MixingFunction Playlist::mixing_function(SourceMixing rule) {
  switch (rule) {
    case SourceMixing::ZIP_EQUALLY:
      return &zip_equally<PlaylistItem>;
    case SourceMixing::CHAIN:
      return &chain;
  }
  throw ValueError("Unsupported <source_mixing_function>");
}

void Playlist::add_source(const SourceSettings& settings) {
  _sources.push_back(std::make_shared<Source>(settings));
}

void Playlist::add_source(const std::vector<SourceSettings>& sources) {
  for (const auto& settings : sources) add_source(settings);
}

std::vector<std::shared_ptr<Source>> Playlist::get_active_sources() const {
  std::vector<std::shared_ptr<Source>> active;
  std::copy_if(_sources.begin(), _sources.end(), std::back_inserter(active),
               [](const auto& source) { return source->active; });
  return active;
}

// Reads the clock once, so that all sources are judged by the same moment. The two flags it sets
// are what build selects by, so it has to run before the selection.
void Playlist::check_sources() {
  const LocalTime now = _clock.local_now();
  for (auto& source : _sources) {
    // A source that lacks either end has no window and is in time all day.
    const bool in_window =
        !source->start_time || !source->end_time ||
        is_time_within_interval(now.time_of_day, *source->start_time, *source->end_time);
    // The rules are asked about the day the window opened: a source for Fridays from 22:00 to
    // 02:00 still passes them at 01:00 on Saturday.
    const auto opened =
        window_opening_day(now.date, now.time_of_day, source->start_time, source->end_time);
    source->active = in_window && source->day_rules.allow(opened);
    // This flag goes by today's date alone and leaves the window out; the fallback build selects
    // by it.
    source->plays_today = source->day_rules.allow(now.date);
  }
}

// Gives the times of day at which a window opens or closes, in ascending order and each once:
// windows 08:00 to 12:00 and 12:00 to 18:00 give 08:00, 12:00 and 18:00.
std::vector<std::chrono::minutes> Playlist::get_rebuild_schedule() const {
  std::vector<std::chrono::minutes> times;
  for (const auto& source : _sources) {
    for (const auto& time : {source->start_time, source->end_time}) {
      if (time) times.push_back(*time);
    }
  }
  // std::unique drops only equal neighbours, so the sort has to come first.
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

// Lists the source's folder, or takes the listing made ahead, and keeps the files that may play
// today. A folder that cannot be listed or takes too long gives empty contents, so the other
// sources still play; only a missing folder, while _missing_folders_are_empty is unset, makes the
// exception leave the build.
Playlist::SourceContents Playlist::get_source_contents(const std::shared_ptr<Source>& source) {
  SourceListing listing;
  const ListingOrder order = source->shuffle ? ListingOrder::SHUFFLED : ListingOrder::SORTED;
  try {
    // The entry stays in the map, so a second source with the same path, or the fallback build,
    // finds it again.
    if (const auto ahead = _listed_ahead.find(source->path); ahead != _listed_ahead.end()) {
      FolderListing& listed = ahead->second;
      // A failure recorded ahead is thrown only now, so that both routes end in the handlers
      // below.
      if (listed.error) throw *listed.error;
      if (!listed.paths) throw FileSystemTimeout(listed.timeout);
      listing =
          judge_listing(*listed.paths, _filename_with_a_date_regex, _clock.local_now().date, order);
    } else {
      PathList listed = list_files_with_extensions(source->path, _allowed_extensions);
      listing = judge_listing(listed, _filename_with_a_date_regex, _clock.local_now().date, order);
    }
  } catch (const std::filesystem::filesystem_error& e) {
    if (!_missing_folders_are_empty && is_missing(e.code())) throw;
    _tell_unlisted(*source, e.code().message());
    return {};
  } catch (const FileSystemTimeout& e) {
    _tell_unlisted(*source, e.what());
    return {};
  }
  // A bad name is skipped rather than failing the build: one stray file must
  // not leave the screen black.
  SourceContents contents;
  // Made once per source from its listing's text, then copied into each of the source's items.
  const auto keeping = source_keeping(source, std::move(listing.text));
  contents.items.reserve(listing.files.size());
  for (const ListedFile& file : listing.files) {
    switch (file.verdict) {
      case FileVerdict::UNDATED:
      case FileVerdict::DATED_TODAY:
        contents.items.push_back(PlaylistItem{file.path, keeping});
        break;
      case FileVerdict::OTHER_DAY:
        ++contents.skipped_for_date;
        general_log().warn(fmt::sprintf(SKIPPING_MESSAGE, escape_control(file.path)));
        break;
      case FileVerdict::BAD_NAME:
        ++contents.skipped_for_bad_name;
        general_log().error(bad_file_name_line(file.path, file.problem));
        break;
    }
  }
  return contents;
}

// Before the folder watches run, nobody else tells of a folder that is there
// but cannot be listed: the line is the watches' own.
void Playlist::_tell_unlisted(const Source& source, const std::string& reason) const {
  if (_missing_folders_are_empty) {
    general_log().debug(fmt::sprintf(UNLISTED_MESSAGE, escape_control(source.path), reason));
  } else {
    general_log().warn(
        fmt::sprintf(UNREADABLE_MESSAGE, escape_control(source.path), escape_control(reason)));
  }
}

// Replaces the earlier listings as a whole, but only once the new ones are complete; until then a
// build still sees the old ones. The playlist must outlive this coroutine, which writes to a
// member when it resumes.
asio::awaitable<void> Playlist::list_folders_ahead() {
  std::vector<std::string> folders;
  folders.reserve(_sources.size());
  for (const auto& source : _sources) folders.push_back(source->path);
  _listed_ahead = co_await co_list_folders(folders, _allowed_extensions);
}

void Playlist::build(bool use_only_active_sources) {
  // Cleared before any folder is listed: if a missing folder's exception ends the build, the
  // playlist is left empty instead of holding its former items.
  _items = std::vector<PlaylistItem>();
  _items_cycle = 0;
  check_sources();
  // Days and dates hold also when the windows are set aside.
  std::vector<std::shared_ptr<Source>> sources;
  std::copy_if(_sources.begin(), _sources.end(), std::back_inserter(sources),
               [&](const auto& source) {
                 return use_only_active_sources ? source->active : source->plays_today;
               });

  std::vector<std::vector<PlaylistItem>> lists;
  lists.reserve(sources.size());
  std::size_t files = 0;
  for (const auto& source : sources) {
    SourceContents contents = get_source_contents(source);
    // These totals run on from build to build, the fallback included.
    _skipped_for_date += contents.skipped_for_date;
    _skipped_for_bad_name += contents.skipped_for_bad_name;
    // Counted before mixing, since zip_equally repeats the shorter lists: sources with 3 and 1
    // files give 6 items but are logged as 4 files.
    files += contents.items.size();
    lists.push_back(std::move(contents.items));
  }
  _items = _source_mixing_function(std::move(lists));
  _items_cycle = 0;

  if (!_items.empty()) {
    _log_built(sources.size(), files);
  } else if (use_only_active_sources && _ignore_playing_time_if_empty) {
    general_log().warn(fmt::sprintf(FALLBACK_MESSAGE, name));
    // Goes one level deep at most: with false the condition above cannot hold again, so a list
    // that is still empty ends in EMPTY_MESSAGE.
    build(false);
  } else {
    general_log().warn(fmt::sprintf(EMPTY_MESSAGE, name));
  }
}

// One entry naming every item, so it can be large: it is put together in a
// single allocation of the exact size, not at all when nobody listens, and
// given up to the log, which keeps it without a copy.
void Playlist::_log_built(std::size_t sources, std::size_t files) const {
  auto& log = general_log();
  if (!log.should_log(spdlog::level::info)) return;
  std::string entry = fmt::sprintf(BUILT_MESSAGE, name, sources, files);
  std::size_t size = entry.size();
  // The 2 stands for the line break and the tab before each path: paths of 10 and 20 bytes add 34.
  for (const auto& item : _items) size += 2 + item.path.size();
  entry.reserve(size);
  // The entry's own line breaks stay; a path can add none.
  for (const auto& item : _items) {
    entry += "\n\t";
    append_escaped(entry, item.path);
  }
  log_given(log, spdlog::level::info, std::move(entry));
}

// Returns a copy of the next item and moves on; three items come out as 0, 1, 2, 0 and so on.
// Between calls the position may equal the size, so the wrap is checked before the access.
std::optional<PlaylistItem> Playlist::get_next() {
  if (_items.empty()) return std::nullopt;
  if (_items_cycle >= _items.size()) _items_cycle = 0;
  return _items[_items_cycle++];
}

}  // namespace corvane
