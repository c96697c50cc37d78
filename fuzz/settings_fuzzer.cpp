// Reads the input as a settings file and takes it as far as start-up would:
// YAML text, typed values, the merge over the defaults, the start-up checks,
// then the source entries and the playlists made from them. Every step may
// refuse the input, but only with the errors its contract names (YAML
// errors while reading, corvane::Error after that); any other exception
// ends the fuzzer as a crash.

#include <yaml-cpp/exceptions.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/config.h"
#include "config/shown_value.h"
#include "defaults/defaults.h"
#include "fuzz_check.h"
#include "playlist/playlist.h"
#include "playlist/source.h"
#include "yaml/yaml.h"

namespace {

using namespace corvane;

class StillClock : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return {}; }
  std::chrono::steady_clock::time_point steady_now() const override { return {}; }
  LocalTime to_local(std::chrono::system_clock::time_point) const override {
    return {std::chrono::year_month_day{std::chrono::year(2024), std::chrono::month(1),
                                        std::chrono::day(1)},
            std::chrono::microseconds(0)};
  }
};

// What the start-up wiring does with checked settings.
void make_playlists(const Config& config) {
  static const StillClock clock;
  Playlist::Options options;
  options.allowed_extensions = config.allowed_extensions;
  options.filename_with_a_date_pattern = config.filename_with_a_date_pattern;
  Playlist playlist(clock, options);
  for (const SourceEntry& entry : config.sources) {
    playlist.add_source(settings_of(entry));
    (void)playlist.get_rebuild_schedule();
  }
}

void check_settings(const Value& document) {
  MergedConfig merged;
  try {
    merged = merge_config(document, defaults());
  } catch (const ValueError&) {
    FUZZ_CHECK(!document.is_mapping());
    return;
  }
  FUZZ_CHECK(document.is_mapping());
  Config config;
  try {
    config = check_config(merged);
  } catch (const Error&) {
    // Debug mode reports the failure with its full trace.
    (void)format_trace(std::current_exception());
    return;
  }
  try {
    make_playlists(config);
  } catch (const Error&) {
    (void)format_trace(std::current_exception());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Value document;
  try {
    document = parse_yaml(text);
  } catch (const YAML::Exception&) {
    return 0;
  }
  // Messages show values through these.
  (void)document.repr();
  (void)shown_value(document);
  (void)document.str();
  (void)document.truthy();
  check_settings(document);
  return 0;
}
