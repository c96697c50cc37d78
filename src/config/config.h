#ifndef CORVANE_CONFIG_CONFIG_H_
#define CORVANE_CONFIG_CONFIG_H_

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "config/source_entry.h"
#include "playlist/source_settings.h"
#include "config/vlc_settings.h"
#include "errors/error.h"
#include "yaml/value.h"

namespace corvane {

// Name of the settings file that is searched for, and the name that the
// message for a file that is not valid YAML shows.
inline constexpr const char* CONFIG_FILENAME = "corvane.yaml";
// Environment variable that names the settings file directly.
inline constexpr const char* CONFIG_ENV_VAR = "CORVANE_YAML";

// The settings file laid over the defaults: one field per setting, under
// its upper-case name, holding plain data as the YAML reader gave it
// (nothing is converted). check_config tests it and reads it into Config.
struct MergedConfig {
  Value DEBUG;
  Value VLC;
  Value SOURCES;
  Value FILENAME_WITH_A_DATE_PATTERN;
  Value MEDIA_EXTENSIONS;
  Value PLAYLIST_EXTENSIONS;
  Value SOURCE_MIXING_FUNCTION;
  Value IGNORE_PLAYING_TIME_IF_PLAYLIST_IS_EMPTY;
  Value IMAGE_PLAY_DURATION;
  // Has no default: none unless the file sets it.
  Value METRICS_FILE;
};

// The one settings record, typed. Made by read_config (through check_config
// at start-up) and not changed afterwards.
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
  // neither. Kept for reference: the regular and special playlists always
  // zip their sources equally, the advert playlist chains them.
  std::optional<SourceMixing> source_mixing_function;
  bool ignore_playing_time_if_playlist_is_empty = false;  // by its truth value
  std::chrono::duration<double> image_play_duration{60};
  // Where to write the metrics in Prometheus's text format; none: nowhere.
  std::optional<std::string> metrics_file;
};

// The settings file is not valid YAML. Its cause (std::rethrow_if_nested)
// is the YAML reader's error with the line and column.
class ConfigLoadError : public Error {
 public:
  using Error::Error;
};

// The folders searched for the settings file, in order, without repeats
// (compared as text). Packaged build: the executable's folder, or, on macOS
// when that folder is named "MacOS", that folder followed by "/../../.." (not
// resolved). Development build: `source_dir` (its parent when it is named
// "src"; made absolute against `cwd`), then `cwd`.
std::vector<std::string> candidate_folders(bool packaged, const std::string& executable,
                                           const std::string& source_dir, const std::string& cwd,
                                           bool is_macos);

// "Cannot find the configuration file corvane.yaml in any of these places:
// <folders joined by ", ">."
std::string not_found_message(const std::vector<std::string>& folders);

// The first of `folders` that holds a regular file named CONFIG_FILENAME, as
// the path of that file. Throws FileNotFoundError with not_found_message.
std::string locate_yaml_config(const std::vector<std::string>& folders);

// Same, for the folders of this build and this process.
std::string locate_yaml_config();

// Reads the settings file at `path` as one YAML document. An error opening
// or reading it is thrown as FileNotFoundError (no such file) or Error,
// naming the path; text that is not valid YAML throws ConfigLoadError
// "corvane.yaml does not contain valid YAML." with the reader's error nested.
Value load_yaml_file(const std::string& path);

// Reads the file named by CORVANE_YAML when that is set and not empty,
// else the one locate_yaml_config() finds.
Value load_yaml_config();

// Lays `document` over `defaults` (the nine settings by upper-case name;
// metrics_file has none and stays empty unless the document gives it): a
// setting whose lower-case name is a key of the document takes the
// document's value, except that a mapping given for a mapping default is
// laid over it key by key, one level deep. Throws ValueError when the
// document is empty or not a mapping.
MergedConfig merge_config(const Value& document, const Value::Mapping& defaults);

// merge_config(load_yaml_config(), defaults()), with vlc.password taken
// from CORVANE_VLC_PASSWORD when that is set (see password_env.h).
MergedConfig build_config();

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
// is read (read_config): each failure names the key and the value.
Config check_config(const MergedConfig& merged);

// Builds the merged settings when they are absent, then sets up the log when
// it is absent. A second call after a success changes nothing.
void initialize();

// Whether initialize() has built the merged settings.
bool config_is_built();

// Whether the merged settings set `debug`; also true before they are built,
// so that a failure to build them is reported with its full trace.
bool debug_is_set();

// The merged settings. Throws Error when they have not been built.
const MergedConfig& merged_config();

// check_config on the merged settings; keeps the record that config() gives.
void check_config();

// The settings record. Throws Error before check_config() has passed.
const Config& config();

}  // namespace corvane

#endif  // CORVANE_CONFIG_CONFIG_H_
