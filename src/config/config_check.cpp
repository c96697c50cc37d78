#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "config/config.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Folder and file tests follow links; a relative path counts from the
// current working folder. A path that cannot be examined fails the test.
bool is_directory(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool is_regular_file(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool is_set(const Value* value) { return value != nullptr && value->truthy(); }

// The path of a source entry, which the tests need before anything else.
const std::string& source_path(const Value& entry) {
  if (!entry.is_mapping()) {
    throw ValueError(fmt::format("Each source entry must be a mapping, not: {}.", entry.repr()));
  }
  const Value* path = entry.find("path");
  if (path == nullptr) {
    throw KeyError(fmt::format("A source entry has no path: {}.", entry.repr()));
  }
  if (!path->is_text()) {
    throw ValueError(fmt::format(
        "The path of a source entry must be a text, not: {} (write it in quotes).", path->repr()));
  }
  return path->as_text();
}

const std::string& vlc_path(const Value& vlc) {
  if (!vlc.is_mapping()) {
    throw ValueError(fmt::format("The setting vlc must be a mapping, not: {}.", vlc.repr()));
  }
  const Value* path = vlc.find("path");
  if (path == nullptr) {
    throw KeyError("The setting vlc has no path: give the path of the VLC executable.");
  }
  if (!path->is_text()) {
    throw ValueError(fmt::format("The setting vlc.path must be a text, not: {}.", path->repr()));
  }
  return path->as_text();
}

[[noreturn]] void wrong_kind(const std::string& key, const std::string& kind, const Value& value) {
  throw ValueError(fmt::format("The setting {} must be {}, not: {}.", key, kind, value.repr()));
}

void expect_text(const std::string& key, const Value& value) {
  if (!value.is_text()) wrong_kind(key, "a text", value);
}

void expect_texts(const std::string& key, const Value& value) {
  bool ok = value.is_list();
  for (const auto& item : ok ? value.as_list() : Value::List{}) ok = ok && item.is_text();
  if (!ok) wrong_kind(key, "a list of texts", value);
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

// The kinds that the rest of the program relies on. Source entries are not
// looked into here: the playlists read and refuse their other values.
void check_kinds(const Config& config) {
  static const Value kAbsent;
  auto vlc = [&](const char* key) -> const Value& {
    const Value* value = config.VLC.find(key);
    return value != nullptr ? *value : kAbsent;
  };
  expect_text("vlc.host", vlc("host"));
  const Value& port = vlc("port");
  if (!is_port(port)) wrong_kind("vlc.port", "a whole number from 1 to 65535", port);
  const Value& password = vlc("password");
  if (!password.is_text() && !password.is_int()) wrong_kind("vlc.password", "a text", password);
  // VLC switches its web interface off when it has no password, and would
  // then never answer.
  if (password.str().empty()) {
    throw ValueError(
        "The setting vlc.password must not be empty: VLC turns its web interface off "
        "without a password.");
  }
  expect_text("vlc.extraintf", vlc("extraintf"));
  expect_texts("vlc.options", vlc("options"));
  expect_text("filename_with_a_date_pattern", config.FILENAME_WITH_A_DATE_PATTERN);
  expect_texts("media_extensions", config.MEDIA_EXTENSIONS);
  expect_texts("playlist_extensions", config.PLAYLIST_EXTENSIONS);
  const Value& duration = config.IMAGE_PLAY_DURATION;
  const bool number =
      duration.is_int()
          ? duration.as_int() >= 0
          : duration.is_float() && std::isfinite(duration.as_float()) && duration.as_float() >= 0;
  if (!number) wrong_kind("image_play_duration", "a number of seconds (0 or more)", duration);
}

}  // namespace

void check_config(const Config& config) {
  if (!config.SOURCES.truthy()) {
    throw Error("Please define at least one source in the configuration file.");
  }
  if (!config.SOURCES.is_list()) {
    throw ValueError(fmt::format("The setting sources must be a list of source entries, not: {}.",
                                 config.SOURCES.repr()));
  }
  for (const Value& entry : config.SOURCES.as_list()) {
    const std::string& path = source_path(entry);
    if (!is_directory(path)) {
      throw Error(fmt::format("The source path is not a directory: {}.", path));
    }
    if (is_set(entry.find("special")) && is_set(entry.find("play_every_minutes"))) {
      throw Error(
          "Simultaneous use of <special> and <play_every_minutes> for a single source is "
          "currently not supported.");
    }
  }
  const std::string& vlc = vlc_path(config.VLC);
  if (!is_regular_file(vlc)) throw Error(fmt::format("Invalid path to VLC: {}.", vlc));
  check_kinds(config);
}

}  // namespace corvane
