/*
 * Finds the settings file, reads it under a size limit, parses it as YAML and lays the result over
 * the defaults. build_config runs the chain: load_yaml_config takes the path from the environment
 * or from the folder search, load_yaml_file turns the file into a Value, and merge_config fills a
 * MergedConfig before the password from the environment goes on top. Each stage throws instead of
 * handing on a partial result, and no state is kept between calls.
 */
#include "config/config_file.h"

#include <fmt/format.h>
#include <yaml-cpp/exceptions.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "config/executable_path.h"
#include "config/password_env.h"
#include "config/shown_value.h"
#include "defaults/defaults.h"
#include "defaults/platform.h"
#include "files/native_path.h"
#include "yaml/yaml.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Ties a setting's upper-case name to its member of MergedConfig, so that merge_config can fill
// the record in one loop.
struct Field {
  const char* name;
  Value MergedConfig::*member;
};

// merge_config walks this table and nothing else: a member without a row here would stay a
// default-made Value, whatever the file or the defaults say.
constexpr Field FIELDS[] = {
    {"DEBUG", &MergedConfig::DEBUG},
    {"VLC", &MergedConfig::VLC},
    {"SOURCES", &MergedConfig::SOURCES},
    {"FILENAME_WITH_A_DATE_PATTERN", &MergedConfig::FILENAME_WITH_A_DATE_PATTERN},
    {"MEDIA_EXTENSIONS", &MergedConfig::MEDIA_EXTENSIONS},
    {"PLAYLIST_EXTENSIONS", &MergedConfig::PLAYLIST_EXTENSIONS},
    {"SOURCE_MIXING_FUNCTION", &MergedConfig::SOURCE_MIXING_FUNCTION},
    {"IGNORE_PLAYING_TIME_IF_PLAYLIST_IS_EMPTY",
     &MergedConfig::IGNORE_PLAYING_TIME_IF_PLAYLIST_IS_EMPTY},
    {"IMAGE_PLAY_DURATION", &MergedConfig::IMAGE_PLAY_DURATION},
    {"METRICS_FILE", &MergedConfig::METRICS_FILE},
    {"PLAY_LOG", &MergedConfig::PLAY_LOG},
    {"SCREEN", &MergedConfig::SCREEN},
};

std::string lower_case(std::string text) {
  // std::tolower is undefined for negative values other than EOF, so the lambda takes each byte as
  // unsigned char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

// What a file of another kind is, for the message that refuses it.
const char* kind_name(fs::file_type type) {
  switch (type) {
    case fs::file_type::character:
      return "a character device";
    case fs::file_type::block:
      return "a block device";
    case fs::file_type::fifo:
      return "a named pipe";
    case fs::file_type::socket:
      return "a socket";
    default:
      return "something else";
  }
}

// The settings file's text. Only a regular file is opened: a device can be
// endless and a named pipe can block for ever. A file that is missing or
// cannot be examined is left to the opening, whose error names the cause.
// At most MAX_SETTINGS_BYTES are read, whatever size the file claims.
std::string read_settings_text(const std::string& path) {
  std::error_code unknown;
  // Symbolic links are followed, so a link to a regular file passes; the error code overload
  // reports a failure without throwing.
  const fs::file_type type = fs::status(native_path(path), unknown).type();
  // A folder opens as a stream that reads as empty; say what it is instead.
  if (type == fs::file_type::directory) {
    throw Error(
        fmt::format("Cannot read the configuration file {}: {}.", path, std::strerror(EISDIR)));
  }
  if (!unknown && type != fs::file_type::regular && type != fs::file_type::not_found) {
    throw Error(fmt::format("Cannot read the configuration file {}: it is {}, not a regular file.",
                            path, kind_name(type)));
  }
  std::ifstream in(native_path(path), std::ios::binary);
  if (!in) {
    // errno is copied first because building the message may overwrite it; ENOENT then picks the
    // more specific error type.
    const int code = errno;
    const std::string message =
        fmt::format("Cannot open the configuration file {}: {}.", path, std::strerror(code));
    if (code == ENOENT) throw FileNotFoundError(message);
    throw Error(message);
  }
  // Read in blocks, so that the text takes what the file holds rather than
  // the most it may hold.
  std::string text;
  char block[16 * 1024];
  for (;;) {
    // A short last read sets the fail bit, yet gcount still tells how many bytes came, so they are
    // appended before the stream is tested. A file of 20,000 bytes gives 16,384 and then 3,616,
    // and the loop ends.
    in.read(block, sizeof block);
    text.append(block, static_cast<std::size_t>(in.gcount()));
    if (text.size() > MAX_SETTINGS_BYTES) {
      throw Error(fmt::format(
          "Cannot read the configuration file {}: it holds more than 1 MiB, the most a settings "
          "file may hold.",
          path));
    }
    if (!in) break;
  }
  // Reaching the end sets the fail bit too, so only the bad bit marks a real read error.
  if (in.bad()) {
    throw Error(
        fmt::format("Cannot read the configuration file {}: {}.", path, std::strerror(errno)));
  }
  return text;
}

std::string duplicate_key_message(const DuplicateKeyError& e) {
  if (e.first_line() == e.second_line()) {
    return fmt::format("The key {} is given twice in {}, on line {}.", e.key(), CONFIG_FILENAME,
                       e.first_line());
  }
  return fmt::format("The key {} is given twice in {}, at lines {} and {}.", e.key(),
                     CONFIG_FILENAME, e.first_line(), e.second_line());
}

}  // namespace

std::vector<std::string> candidate_folders(bool packaged, const std::string& executable,
                                           const std::string& source_dir, const std::string& cwd,
                                           bool is_macos) {
  std::vector<fs::path> folders;
  if (packaged) {
    fs::path folder = native_path(executable).parent_path();
    // Inside an application bundle the executable lies in
    // <bundle>.app/Contents/MacOS; the settings lie beside the bundle.
    if (is_macos && folder.filename() == "MacOS") {
      // Joined as text, so the dots stay in the path:
      // /Applications/Corvane.app/Contents/MacOS/../../.. leads to /Applications.
      folder = native_path(utf8_path(folder) + "/../../..");
    }
    folders.push_back(folder);
  } else {
    fs::path source =
        native_path(cwd) / native_path(source_dir);  // unchanged when source_dir is absolute
    // Tested after the join, so a source_dir of src under /work becomes /work, and cwd is then
    // dropped below as a repeat.
    if (source.filename() == "src") source = source.parent_path();
    folders.push_back(source);
    folders.push_back(cwd);
  }
  std::vector<std::string> unique;
  for (const auto& folder : folders) {
    const std::string text = utf8_path(folder);
    if (std::find(unique.begin(), unique.end(), text) == unique.end()) unique.push_back(text);
  }
  return unique;
}

std::string not_found_message(const std::vector<std::string>& folders) {
  return fmt::format("Cannot find the configuration file {} in any of these places: {}.",
                     CONFIG_FILENAME, fmt::join(folders, ", "));
}

std::string locate_yaml_config(const std::vector<std::string>& folders) {
  for (const auto& folder : folders) {
    const fs::path candidate = native_path(folder) / CONFIG_FILENAME;
    // With the error code, a folder that cannot be examined counts as not holding the file and the
    // search goes on.
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return utf8_path(candidate);
  }
  throw FileNotFoundError(not_found_message(folders));
}

std::string locate_yaml_config() {
  constexpr bool PACKAGED = CORVANE_PACKAGED != 0;
  const std::string executable = PACKAGED ? executable_path() : std::string();
  return locate_yaml_config(candidate_folders(PACKAGED, executable, CORVANE_SOURCE_DIR,
                                              utf8_path(fs::current_path()),
                                              current_platform() == Platform::MAC_OS));
}

Value load_yaml_file(const std::string& path) {
  // Stands outside the try block, so errors about the file itself pass on unchanged.
  const std::string text = read_settings_text(path);
  try {
    return parse_yaml(text);
  } catch (const DuplicateKeyError& e) {
    std::throw_with_nested(ConfigLoadError(duplicate_key_message(e)));
  } catch (const YAML::Exception&) {
    std::throw_with_nested(
        ConfigLoadError(fmt::format("{} does not contain valid YAML.", CONFIG_FILENAME)));
  }
}

Value load_yaml_config() {
  // A file named here is final: when it is missing, loading fails and no folder is searched.
  const char* named = std::getenv(CONFIG_ENV_VAR);
  return load_yaml_file(named != nullptr && *named != '\0' ? std::string(named)
                                                           : locate_yaml_config());
}

MergedConfig merge_config(const Value& document, const Value::Mapping& defaults) {
  if (document.is_none()) {
    throw ValueError(
        fmt::format("{} is empty: it must hold a mapping of settings.", CONFIG_FILENAME));
  }
  if (!document.is_mapping()) {
    throw ValueError(fmt::format("{} must hold a mapping of settings, not: {}.", CONFIG_FILENAME,
                                 shown_value(document)));
  }
  MergedConfig config;
  for (const auto& [name, member] : FIELDS) {
    const auto found = std::find_if(defaults.begin(), defaults.end(),
                                    [&](const auto& entry) { return entry.first == name; });
    Value value = found != defaults.end() ? found->second : Value();
    // A key that is present with no value is still found, so `debug:` replaces the default with
    // none instead of keeping it.
    if (const Value* given = document.find(lower_case(name))) {
      if (value.is_mapping() && given->is_mapping()) {
        value.update(given->as_mapping());
      } else {
        value = *given;
      }
    }
    config.*member = std::move(value);
  }
  return config;
}

MergedConfig build_config() {
  // The password goes on after the merge, so the environment wins over the file as well as over
  // the default.
  return with_password_from_environment(merge_config(load_yaml_config(), defaults()));
}

bool debug_of(const MergedConfig& merged) { return merged.DEBUG.truthy(); }

}  // namespace corvane
