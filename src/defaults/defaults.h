#ifndef CORVANE_DEFAULTS_DEFAULTS_H_
#define CORVANE_DEFAULTS_DEFAULTS_H_

#include "defaults/platform.h"
#include "yaml/value.h"

namespace corvane {

// The defaults table: the nine settings under their upper-case names, in
// this order: DEBUG, VLC, SOURCES, FILENAME_WITH_A_DATE_PATTERN,
// MEDIA_EXTENSIONS, PLAYLIST_EXTENSIONS, SOURCE_MIXING_FUNCTION,
// IGNORE_PLAYING_TIME_IF_PLAYLIST_IS_EMPTY, IMAGE_PLAY_DURATION.
//
// DEBUG is 1, or 0 in the packaged build. VLC is a mapping of host, port,
// password, extraintf and options, plus path on Windows and macOS only.
Value::Mapping defaults_table(bool packaged, Platform platform);

// The table of this build on this system.
const Value::Mapping& defaults();

}  // namespace corvane

#endif  // CORVANE_DEFAULTS_DEFAULTS_H_
