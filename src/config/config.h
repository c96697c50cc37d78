#ifndef CORVANE_CONFIG_CONFIG_H_
#define CORVANE_CONFIG_CONFIG_H_

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/screen_settings.h"
#include "config/source_entry.h"
#include "config/vlc_settings.h"
#include "playlist/source_settings.h"

namespace corvane {

// The one settings record, typed. Made by read_config (through check_config
// at start-up), handed down to what needs it and not changed afterwards.
struct Config {
  bool debug = false;  // by the truth value of `debug`
  VlcSettings vlc;
  // In the order of the settings file. Each entry is read when the record is
  // made, but a failure of reading one surfaces only when the playlists are
  // made, through settings_of (see SourceEntry).
  std::vector<SourceEntry> sources;
  std::string filename_with_a_date_pattern;
  std::vector<std::string> media_extensions;
  std::vector<std::string> playlist_extensions;
  // The media extensions followed by the playlist extensions: the endings
  // of the files taken from the source folders and watched in them.
  std::vector<std::string> allowed_extensions;
  // The rule that `source_mixing_function` names; none when it names
  // neither. Nothing reads it: the regular and special playlists always zip
  // their sources equally, the advert playlist chains them.
  std::optional<SourceMixing> source_mixing_function;
  bool ignore_playing_time_if_playlist_is_empty = false;  // by its truth value
  std::chrono::duration<double> image_play_duration{60};
  // Where to write the metrics in Prometheus's text format; none: nowhere.
  std::optional<std::string> metrics_file;
  // The CSV file of the items played; none: no play log.
  std::optional<std::string> play_log;
  ScreenSettings screen;
};

// Tests the kinds of the settings and reads them into the typed record,
// failing at the first wrong kind with ValueError naming the key and the
// value. The source entries are read with read_source_entry, which keeps
// their failures for later; `sources` that is no list gives no entry, and
// a `vlc` without `path` gives none.
Config read_config(const MergedConfig& merged);

// Tests the settings, stopping at the first failure with an Error whose
// message is meant for the user:
//   1. "Please define at least one source in the configuration file."
//   2. per entry: "The source path is not a directory: <path>."
//   3. same entry: "Simultaneous use of <special> and <play_every_minutes>
//      for a single source is currently not supported."
//   4. "Invalid path to VLC: <path>."
// A value that cannot be tested (sources not a list of mappings, an entry or
// vlc without a text path, vlc not a mapping) fails where the test meets it.
// After these, the kinds of the other settings are tested while the record
// is read (read_config): each failure names the key and the value (the
// password only by its kind). Then, in a packaged build, a password that is
// the built-in word of the defaults fails: "VLC's web interface would have
// the built-in password, which anyone can look up: set a password of your
// own as vlc.password in the settings, or in the environment variable
// CORVANE_VLC_PASSWORD."
Config check_config(const MergedConfig& merged, bool packaged);

// check_config for the build at hand (CORVANE_PACKAGED).
Config check_config(const MergedConfig& merged);

}  // namespace corvane

#endif  // CORVANE_CONFIG_CONFIG_H_
