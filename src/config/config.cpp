#include "config/config.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "config/password_env.h"
#include "config/shown_value.h"
#include "defaults/defaults.h"
#include "files/native_path.h"
#include "files/time_limited_call.h"
#include "text/regex.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Folder and file tests follow links; a relative path counts from the
// current working folder. A path that cannot be examined fails the test.
bool is_directory(const std::string& path) {
  std::error_code error;
  return fs::is_directory(native_path(path), error);
}

// A folder on a share that does not answer within FILE_SYSTEM_LIMIT is
// taken as one: the run plays it as empty until it answers.
bool is_directory_or_hung(const std::string& path) {
  try {
    return call_with_time_limit(path, "look at the folder", [path] { return is_directory(path); });
  } catch (const FileSystemTimeout&) {
    return true;
  }
}

bool is_regular_file(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(native_path(path), error);
}

const std::string& vlc_path(const Value& vlc) {
  if (!vlc.is_mapping()) {
    throw ValueError(fmt::format("The setting vlc must be a mapping, not: {}.", shown_value(vlc)));
  }
  const Value* path = vlc.find("path");
  if (path == nullptr) {
    throw KeyError("The setting vlc has no path: give the path of the VLC executable.");
  }
  if (!path->is_text()) {
    throw ValueError(
        fmt::format("The setting vlc.path must be a text, not: {}.", shown_value(*path)));
  }
  return path->as_text();
}

[[noreturn]] void wrong_kind(const std::string& key, const std::string& kind, const Value& value) {
  throw ValueError(
      fmt::format("The setting {} must be {}, not: {}.", key, kind, shown_value(value)));
}

std::string text(const std::string& key, const Value& value) {
  if (!value.is_text()) wrong_kind(key, "a text", value);
  return value.as_text();
}

std::vector<std::string> texts(const std::string& key, const Value& value) {
  bool ok = value.is_list();
  std::vector<std::string> read;
  for (const auto& item : ok ? value.as_list() : Value::List{}) {
    ok = ok && item.is_text();
    if (ok) read.push_back(item.as_text());
  }
  if (!ok) wrong_kind(key, "a list of texts", value);
  return read;
}

// A port as a whole number, or as a text of digits, which is used as it
// stands.
bool is_port(const Value& port) {
  if (port.is_int()) return port.as_int() >= 1 && port.as_int() <= 65535;
  if (!port.is_text()) return false;
  const std::string& text = port.as_text();
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const int number = std::stoi(text);
  return number >= 1 && number <= 65535;
}

VlcSettings read_vlc(const Value& group) {
  static const Value ABSENT;
  auto vlc = [&](const char* key) -> const Value& {
    const Value* value = group.find(key);
    return value != nullptr ? *value : ABSENT;
  };
  VlcSettings read;
  read.host = text("vlc.host", vlc("host"));
  const Value& port = vlc("port");
  if (!is_port(port)) wrong_kind("vlc.port", "a whole number from 1 to 65535", port);
  read.port = port.str();
  const Value& password = vlc("password");
  // Named by its kind: a wrong kind may still be the password.
  if (!password.is_text() && !password.is_int()) {
    throw ValueError(
        fmt::format("The setting vlc.password must be a text, not {}.", password.kind_name()));
  }
  read.password = password.str();
  // VLC switches its web interface off when it has no password, and would
  // then never answer.
  if (read.password.empty()) {
    throw ValueError(
        "The setting vlc.password must not be empty: VLC turns its web interface off "
        "without a password.");
  }
  read.extraintf = text("vlc.extraintf", vlc("extraintf"));
  read.options = texts("vlc.options", vlc("options"));
  // The start-up tests have required a text path; read_config alone (for a
  // VLC that runs already) goes without.
  if (const Value* path = group.find("path"); path != nullptr && path->is_text()) {
    read.path = path->as_text();
  }
  return read;
}

std::chrono::duration<double> image_play_duration(const Value& duration) {
  const bool number =
      duration.is_int()
          ? duration.as_int() >= 0
          : duration.is_float() && std::isfinite(duration.as_float()) && duration.as_float() >= 0;
  if (!number) wrong_kind("image_play_duration", "a number of seconds (0 or more)", duration);
  return std::chrono::duration<double>(duration.is_int() ? static_cast<double>(duration.as_int())
                                                         : duration.as_float());
}

std::optional<std::string> file_path(const std::string& key, const Value& path) {
  if (path.is_none()) return std::nullopt;
  if (!path.is_text() || path.as_text().empty()) wrong_kind(key, "a file path", path);
  return path.as_text();
}

// A command: a list of texts, the program first.
std::vector<std::string> command(const std::string& key, const Value* value) {
  if (value == nullptr || value->is_none()) return {};
  bool ok = value->is_list() && !value->as_list().empty();
  std::vector<std::string> read;
  for (const auto& item : ok ? value->as_list() : Value::List{}) {
    ok = ok && item.is_text() && !item.as_text().empty();
    if (ok) read.push_back(item.as_text());
  }
  // YAML reads a bare off, on, no or 1 as no text: quotes keep it one.
  if (!ok) {
    throw ValueError(fmt::format(
        "The setting {} must be a list of texts: the program and its arguments, not: {} (write an "
        "argument such as off or 1 in quotes).",
        key, shown_value(*value)));
  }
  return read;
}

ScreenSettings read_screen(const Value& group) {
  ScreenSettings screen;
  if (group.is_none()) return screen;
  if (!group.is_mapping()) wrong_kind("screen", "a mapping", group);
  screen.off_command = command("screen.off_command", group.find("off_command"));
  screen.on_command = command("screen.on_command", group.find("on_command"));
  if (const Value* after = group.find("off_after_seconds"); after != nullptr) {
    // A day at most: longer would mean never, which leaving off_command out says.
    if (!after->is_int() || after->as_int() < 0 || after->as_int() > 86'400) {
      wrong_kind("screen.off_after_seconds", "a whole number of seconds from 0 to 86400", *after);
    }
    screen.off_after = std::chrono::seconds(after->as_int());
  }
  return screen;
}

// Parsed for the record but read nowhere (see Config): a name that is
// neither rule is accepted, as it always was, and gives none.
std::optional<SourceMixing> source_mixing(const Value& name) {
  if (name == Value("zip_equally")) return SourceMixing::ZIP_EQUALLY;
  if (name == Value("chain")) return SourceMixing::CHAIN;
  return std::nullopt;
}

// The playlists compile the pattern and read the day, month and year from
// its first three groups; a pattern that cannot do that would fail on every
// dated name, so it is refused before anything plays.
void check_date_pattern(const std::string& pattern) {
  std::size_t groups = 0;
  try {
    groups = Regex(pattern).group_count();
  } catch (const ValueError& e) {
    throw ValueError(
        fmt::format("The setting filename_with_a_date_pattern does not compile: {}", e.what()));
  }
  if (groups < 3) {
    throw ValueError(fmt::format(
        "The setting filename_with_a_date_pattern must have three groups (day, month and year), "
        "not {}: '{}'.",
        groups, pattern));
  }
}

// The defaults' password is in the sources and the documentation for all to
// read; with it, any local user could drive VLC and, through its browse
// request, list every folder VLC's user can read.
void check_own_password(const std::string& password) {
  const auto vlc = std::find_if(defaults().begin(), defaults().end(),
                                [](const auto& entry) { return entry.first == "VLC"; });
  const Value* built_in = vlc != defaults().end() ? vlc->second.find("password") : nullptr;
  if (built_in == nullptr || password != built_in->str()) return;
  throw Error(fmt::format(
      "VLC's web interface would have the built-in password, which anyone can look up: set a "
      "password of your own as vlc.password in the settings, or in the environment variable "
      "{}.",
      PASSWORD_ENV_VAR));
}

// A `sources` that is no list gives no entry.
std::vector<SourceEntry> read_sources(const Value& sources) {
  std::vector<SourceEntry> read;
  if (sources.is_list()) {
    for (const Value& entry : sources.as_list()) read.push_back(read_source_entry(entry));
  }
  return read;
}

// The kinds that the rest of the program relies on, in this order, with
// the source entries already read.
Config read_config(const MergedConfig& merged, std::vector<SourceEntry> sources) {
  Config config;
  config.debug = debug_of(merged);
  config.vlc = read_vlc(merged.VLC);
  config.filename_with_a_date_pattern =
      text("filename_with_a_date_pattern", merged.FILENAME_WITH_A_DATE_PATTERN);
  config.media_extensions = texts("media_extensions", merged.MEDIA_EXTENSIONS);
  config.playlist_extensions = texts("playlist_extensions", merged.PLAYLIST_EXTENSIONS);
  config.image_play_duration = image_play_duration(merged.IMAGE_PLAY_DURATION);
  config.metrics_file = file_path("metrics_file", merged.METRICS_FILE);
  config.play_log = file_path("play_log", merged.PLAY_LOG);
  config.screen = read_screen(merged.SCREEN);
  config.allowed_extensions = config.media_extensions;
  config.allowed_extensions.insert(config.allowed_extensions.end(),
                                   config.playlist_extensions.begin(),
                                   config.playlist_extensions.end());
  config.source_mixing_function = source_mixing(merged.SOURCE_MIXING_FUNCTION);
  config.ignore_playing_time_if_playlist_is_empty =
      merged.IGNORE_PLAYING_TIME_IF_PLAYLIST_IS_EMPTY.truthy();
  config.sources = std::move(sources);
  return config;
}

// Each entry's folder, and the two kinds that cannot be mixed, entry by
// entry in the order of the settings.
void check_sources(const Value::List& entries, const std::vector<SourceEntry>& sources) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& path = source_path(entries[i]);
    if (!is_directory_or_hung(path)) {
      throw Error(fmt::format("The source path is not a directory: {}.", path));
    }
    if (sources[i].special && sources[i].play_every_minutes) {
      throw Error(
          "Simultaneous use of <special> and <play_every_minutes> for a single source is "
          "currently not supported.");
    }
  }
}

}  // namespace

// Values inside source entries are read here too, but their failures wait
// for the playlists (see SourceEntry).
Config read_config(const MergedConfig& merged) {
  return read_config(merged, read_sources(merged.SOURCES));
}

Config check_config(const MergedConfig& merged) {
  return check_config(merged, CORVANE_PACKAGED != 0);
}

Config check_config(const MergedConfig& merged, bool packaged) {
  if (!merged.SOURCES.truthy()) {
    throw Error("Please define at least one source in the configuration file.");
  }
  if (!merged.SOURCES.is_list()) {
    throw ValueError(fmt::format("The setting sources must be a list of source entries, not: {}.",
                                 shown_value(merged.SOURCES)));
  }
  std::vector<SourceEntry> sources = read_sources(merged.SOURCES);
  check_sources(merged.SOURCES.as_list(), sources);
  const std::string& vlc = vlc_path(merged.VLC);
  if (!is_regular_file(vlc)) throw Error(fmt::format("Invalid path to VLC: {}.", vlc));
  Config config = read_config(merged, std::move(sources));
  if (packaged) check_own_password(config.vlc.password);
  check_date_pattern(config.filename_with_a_date_pattern);
  return config;
}

}  // namespace corvane
