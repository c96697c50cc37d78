#ifndef CORVANE_PLAYLIST_PLAYLIST_NAMES_H_
#define CORVANE_PLAYLIST_PLAYLIST_NAMES_H_

namespace corvane {

// The names of a run's three playlists, as its log lines, metrics and
// status show them: the regular content, the content that replaces it while
// it has items, and the adverts played between the items of either.
inline constexpr const char* PRIMARY_PLAYLIST = "PRIMARY";
inline constexpr const char* SPECIAL_PLAYLIST = "SPECIAL";
inline constexpr const char* ADVERTS_PLAYLIST = "ADS";

}  // namespace corvane

#endif  // CORVANE_PLAYLIST_PLAYLIST_NAMES_H_
