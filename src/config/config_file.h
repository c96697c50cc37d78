#ifndef CORVANE_CONFIG_CONFIG_FILE_H_
#define CORVANE_CONFIG_CONFIG_FILE_H_

#include <cstddef>
#include <string>
#include <vector>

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
  // These have no default: none unless the file sets them.
  Value METRICS_FILE;
  Value PLAY_LOG;
  Value SCREEN;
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

// The most a settings file may hold, in bytes (1 MiB).
inline constexpr std::size_t MAX_SETTINGS_BYTES = 1024 * 1024;

// Reads the settings file at `path` as one YAML document, in time linear in
// its size. Fails naming the path, with FileNotFoundError (no such file) or
// Error: when it cannot be opened or read; when it is not a regular file
// ("Cannot read the configuration file <path>: it is a named pipe, not a
// regular file.", also for a device or a socket; a folder: "...: Is a
// directory."), which is then never opened, so neither an endless device nor
// a pipe can hold the start-up; when it holds more than MAX_SETTINGS_BYTES
// ("...: it holds more than 1 MiB, the most a settings file may hold."),
// of which no more is read. Text that is not valid YAML throws
// ConfigLoadError "corvane.yaml does not contain valid YAML."; a key given
// twice in one mapping, ConfigLoadError "The key <key> is given twice in
// corvane.yaml, at lines <first> and <second>." (or "..., on line <n>.");
// both with the reader's error nested.
Value load_yaml_file(const std::string& path);

// Reads the file named by CORVANE_YAML when that is set and not empty,
// else the one locate_yaml_config() finds.
Value load_yaml_config();

// Lays `document` over `defaults` (the nine settings by upper-case name;
// metrics_file, play_log and screen have none and stay empty unless the
// document gives them): a
// setting whose lower-case name is a key of the document takes the
// document's value, except that a mapping given for a mapping default is
// laid over it key by key, one level deep. Throws ValueError when the
// document is empty or not a mapping.
MergedConfig merge_config(const Value& document, const Value::Mapping& defaults);

// merge_config(load_yaml_config(), defaults()), with vlc.password taken
// from CORVANE_VLC_PASSWORD when that is set (see password_env.h).
MergedConfig build_config();

// Whether the merged settings set `debug`, by its truth value: the one rule
// for the log's level before the settings are checked and for Config::debug.
bool debug_of(const MergedConfig& merged);

}  // namespace corvane

#endif  // CORVANE_CONFIG_CONFIG_FILE_H_
