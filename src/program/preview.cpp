/*
 * Builds the playlists for one moment and writes what would play as text or JSON. preview_command
 * settles the moment and puts a FixedClock at it, make_preview runs the build on that clock and
 * copies the outcome into a Preview, and preview_text or preview_json formats it. A Preview holds
 * its own strings, so it can be used after the playlists are gone.
 */
#include "program/preview.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>

#include "clock/clock_time.h"
#include "clock/fixed_clock.h"
#include "errors/error.h"
#include "log/escape.h"
#include "program/exit_status.h"
#include "station/choice.h"
#include "station/playlists.h"
#include "station/timetable.h"
#include "text/minutes_text.h"

namespace corvane {

using namespace std::chrono;

namespace {

constexpr const char* OWN_LENGTH = "own length";

// A shuffled source's order is drawn afresh at every build. Its files take
// the places of its sorted list instead: the i-th file to appear becomes the
// i-th of the sorted files, which keeps the repetitions of the mixing. The
// paths are looked up by hash, as a folder may hold a hundred thousand.
std::vector<PreviewItem> items_of(const Playlist& playlist) {
  struct Shuffled {
    std::unordered_map<std::string_view, std::size_t> appearance;  // path -> i
    std::vector<std::string_view> sorted;
  };
  // Keyed by the Source object and not by its path, so two sources are numbered apart even if they
  // name the same folder.
  std::unordered_map<const Source*, Shuffled> shuffled;
  for (const PlaylistItem& item : playlist.get_items()) {
    if (!item.source->shuffle) continue;
    auto& source = shuffled[item.source.get()];
    // emplace changes nothing for a path already seen, so a repeat keeps its first number. The
    // order c, a, c, b gives c=0, a=1, b=2 and, once sorted, is shown as a, b, a, c.
    if (source.appearance.emplace(item.path, source.sorted.size()).second) {
      source.sorted.push_back(item.path);
    }
  }
  // Sorting has to wait until the numbers are given out, as they come from the size of this same
  // vector.
  for (auto& [_, source] : shuffled) std::sort(source.sorted.begin(), source.sorted.end());

  std::vector<PreviewItem> items;
  items.reserve(playlist.get_items().size());
  for (const PlaylistItem& item : playlist.get_items()) {
    const Source& source = *item.source;
    PreviewItem shown{std::string(item.path), std::nullopt, source.shuffle};
    // A duration of zero stays empty here and is shown as the media's own length.
    if (source.item_play_duration > seconds(0)) shown.play_time = source.item_play_duration;
    if (source.shuffle) {
      // Both lookups succeed, as the first loop entered the path of each shuffled item.
      const Shuffled& places = shuffled.at(&source);
      shown.path = places.sorted[places.appearance.at(item.path)];
    }
    items.push_back(std::move(shown));
  }
  return items;
}

// Each advert folder once, in the order of "ADS"; its files share its period.
std::vector<PreviewAdvert> adverts_of(const Playlist& adverts) {
  std::vector<PreviewAdvert> folders;
  std::vector<const Source*> seen;
  for (const PlaylistItem& item : adverts.get_items()) {
    // Compares sources, not paths. `seen` grows by folder, so the scan stays short even when a
    // folder holds many files.
    if (std::find(seen.begin(), seen.end(), item.source.get()) != seen.end()) continue;
    seen.push_back(item.source.get());
    folders.push_back(PreviewAdvert{item.source->path, item.source->advert_period});
  }
  return folders;
}

std::string moment_text(const LocalTime& at) {
  // Rounds down, so 23:59:07.250 reads 23:59:07 and a late fraction cannot push the time into the
  // next minute.
  const auto whole = floor<seconds>(at.time_of_day);
  const hh_mm_ss<seconds> time(whole);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(at.date.year()),
                     static_cast<unsigned>(at.date.month()), static_cast<unsigned>(at.date.day()),
                     time.hours().count(), time.minutes().count(), time.seconds().count());
}

std::string play_time_text(const PreviewItem& item) {
  return item.play_time ? fmt::format("{} s", item.play_time->count()) : OWN_LENGTH;
}

std::string period_text(minutes every) { return every_minutes_words(every.count()); }

std::vector<std::string> times_text(const std::vector<minutes>& times) {
  std::vector<std::string> texts;
  for (auto t : times) texts.push_back(format_clock_time(t));
  return texts;
}

}  // namespace

Preview make_preview(const Config& config, const Clock& clock) {
  // Kept until the end of the function, as the playing playlist is read through a pointer after
  // the build.
  const Playlists playlists = make_playlists(config, clock);
  const Choice choice =
      build_and_choose(*playlists.primary, *playlists.special, *playlists.adverts);
  Preview preview;
  preview.at = clock.local_now();
  preview.playlist = choice.playing->name;
  preview.items = items_of(*choice.playing);
  // Left empty when the choice makes no advert jobs, even if advert folders are configured.
  if (choice.adverts) preview.adverts = adverts_of(*playlists.adverts);
  preview.rebuilds = rebuild_timetable(playlists);
  // Preview promises the earliest time first, and both output forms print the list as it stands.
  std::sort(preview.rebuilds.begin(), preview.rebuilds.end());
  return preview;
}

std::string preview_text(const Preview& preview) {
  std::string text;
  const std::string at = moment_text(preview.at);
  if (preview.items.empty()) {
    text += fmt::format("At {} {} plays nothing: it is empty.\n", at, preview.playlist);
  } else {
    text += fmt::format("At {} {} plays, in a loop:\n", at, preview.playlist);
    // The widest text is needed before the first line is written. With "15 s" (4) and "own length"
    // (10) the width is 10, so "15 s" gets six spaces of padding before the two that part the
    // columns.
    std::size_t width = 0;
    for (const auto& item : preview.items) width = std::max(width, play_time_text(item).size());
    for (const auto& item : preview.items) {
      // Escaping keeps a line break in a file name from starting a line of its own. The nested {}
      // takes `width`.
      text += fmt::format("  {:<{}}  {}{}\n", play_time_text(item), width,
                          escape_control(item.path), item.shuffled ? " (shuffled)" : "");
    }
  }
  if (preview.adverts.empty()) {
    text += "Adverts: none.\n";
  } else {
    text += "Adverts:\n";
    std::size_t width = 0;
    for (const auto& advert : preview.adverts) {
      width = std::max(width, period_text(advert.every).size());
    }
    for (const auto& advert : preview.adverts) {
      text += fmt::format("  {:<{}}  {}\n", period_text(advert.every), width,
                          escape_control(advert.path));
    }
  }
  // join refers to the vector without copying it; the temporary lives until the whole statement is
  // done.
  text += fmt::format("Rebuilds at: {}.\n", fmt::join(times_text(preview.rebuilds), ", "));
  return text;
}

std::string preview_json(const Preview& preview) {
  // Keeps the fields in the order written here.
  using json = nlohmann::ordered_json;
  // Made an array explicitly, as a default json is null and an empty playlist must give [].
  json items = json::array();
  for (const auto& item : preview.items) {
    // A list of pairs that each start with a string becomes a JSON object.
    items.push_back({{"path", item.path},
                     {"play_seconds", item.play_time ? json(item.play_time->count()) : json()},
                     {"shuffled", item.shuffled}});
  }
  json adverts = json::array();
  for (const auto& advert : preview.adverts) {
    adverts.push_back({{"path", advert.path}, {"every_minutes", advert.every.count()}});
  }
  const json document = {{"at", moment_text(preview.at)},
                         {"playlist", preview.playlist},
                         {"items", items},
                         {"adverts", adverts},
                         {"rebuilds", times_text(preview.rebuilds)}};
  // With the default handler dump throws on bytes that are not UTF-8; `replace` lets such a file
  // name through. `false` leaves other non-ASCII text unescaped.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

int preview_command(std::optional<std::string_view> when, bool json, const Config& config,
                    const Clock& zone, std::ostream& out, std::ostream& err,
                    const std::function<void(std::exception_ptr)>& report) {
  system_clock::time_point at = zone.now();
  if (when) {
    try {
      // Read before anything is built, so a bad moment is reported ahead of bad settings.
      at = parse_preview_time(*when, zone);
    } catch (const ValueError& e) {
      err << e.what() << "\n";
      return USAGE_ERROR_STATUS;
    }
  }
  const FixedClock clock(zone, at);
  // Declared outside the try block so that it is still there for the output below.
  Preview preview;
  try {
    preview = make_preview(config, clock);
  } catch (...) {
    // Passes on the exception itself, which leaves its wording to the callback.
    report(std::current_exception());
    return SETTINGS_ERROR_STATUS;
  }
  out << (json ? preview_json(preview) : preview_text(preview)) << std::flush;
  return 0;
}

}  // namespace corvane
