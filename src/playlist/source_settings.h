#ifndef CORVANE_PLAYLIST_SOURCE_SETTINGS_H_
#define CORVANE_PLAYLIST_SOURCE_SETTINGS_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "playlist/day_rules.h"

namespace corvane {

// The longest advert period, in minutes (about four years); longer ones are
// cut to it, as the job scheduler counts periods in an int.
inline constexpr int MAX_ADVERT_PERIOD = 2'000'000;

// The playlist that a source entry feeds.
enum class SourceKind {
  REGULAR,  // "PRIMARY"
  SPECIAL,  // "SPECIAL": `special` is set
  ADVERT,   // "ADS": `play_every_minutes` is a number other than 0
};

// How a playlist puts the file lists of its sources together.
enum class SourceMixing {
  ZIP_EQUALLY,  // the lists take turns; shorter ones repeat (zip_equally)
  CHAIN,       // one list after another
};

// One source entry of the settings, read and normalised: what the playlists,
// the player loop, the advert jobs and the folder watches take from it.
struct SourceSettings {
  std::string path{};  // the folder, as the settings give it
  SourceKind kind = SourceKind::REGULAR;
  bool shuffle = false;
  // Play time of each item; 0 for the media's own length. Never negative.
  std::chrono::seconds item_play_duration{0};
  // Adverts: how often each file plays, 1 to MAX_ADVERT_PERIOD minutes.
  // Other kinds: 0.
  std::chrono::minutes advert_period{0};
  // `play_every_minutes` as the settings give it, made a whole number (a
  // fraction cut toward zero): what the scheduling line shows.
  int64_t play_every_minutes = 0;
  // The daily playing-time window, as times since midnight; both or neither.
  std::optional<std::chrono::minutes> start_time{};
  std::optional<std::chrono::minutes> end_time{};
  // The days it plays on; with a window, the day on which the window opens.
  DayRules day_rules{};
};

}  // namespace corvane

#endif  // CORVANE_PLAYLIST_SOURCE_SETTINGS_H_
