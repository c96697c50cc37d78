/*
 * Builds three playlists that share the file filters of the settings, then walks the source
 * entries once and adds each to the playlist its kind selects. Every playlist exists before the
 * first source is added, so an entry can go to any of them. The result owns all three.
 */
#include "station/playlists.h"

#include "log/escape.h"
#include "log/log.h"
#include "playlist/playlist_names.h"

namespace corvane {

namespace {

Playlist& playlist_for(Playlists& playlists, SourceKind kind) {
  switch (kind) {
    case SourceKind::ADVERT:
      return *playlists.adverts;
    case SourceKind::SPECIAL:
      return *playlists.special;
    case SourceKind::REGULAR:
      break;
  }
  // Stands after the switch, so a value outside the listed kinds also lands in the primary
  // playlist.
  return *playlists.primary;
}

}  // namespace

Playlists make_playlists(const Config& config, const Clock& clock) {
  Playlist::Options defaults;
  defaults.allowed_extensions = config.allowed_extensions;
  defaults.filename_with_a_date_pattern = config.filename_with_a_date_pattern;

  Playlist::Options primary = defaults;
  primary.name = PRIMARY_PLAYLIST;
  primary.ignore_playing_time_if_empty = config.ignore_playing_time_if_playlist_is_empty;
  Playlist::Options special = defaults;
  special.name = SPECIAL_PLAYLIST;
  Playlist::Options adverts = defaults;
  adverts.name = ADVERTS_PLAYLIST;
  adverts.source_mixing_function = SourceMixing::CHAIN;

  Playlists playlists{std::make_unique<Playlist>(clock, primary),
                      std::make_unique<Playlist>(clock, special),
                      std::make_unique<Playlist>(clock, adverts)};
  for (const SourceEntry& entry : config.sources) {
    // Comes before the warnings are logged: an entry that fails here logs none of its own, while
    // those of earlier entries are already out.
    const SourceSettings& settings = settings_of(entry);
    for (const auto& warning : entry.warnings) logger().warn(escape_control(warning));
    playlist_for(playlists, settings.kind).add_source(settings);
  }
  return playlists;
}

}  // namespace corvane
