#ifndef CORVANE_CONFIG_SOURCE_ENTRY_H_
#define CORVANE_CONFIG_SOURCE_ENTRY_H_

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "playlist/source_settings.h"
#include "yaml/value.h"

namespace corvane {

// Whether the mapping `entry` has `key` with a true value (YAML's truth:
// not null, false, 0, an empty text or an empty collection): the one rule
// by which a setting counts as set.
bool is_set(const Value& entry, const char* key);

// The path of the source entry `entry`, which the start-up tests need before
// anything else. Throws ValueError "Each source entry must be a mapping, not:
// <entry>." or "The path of a source entry must be a text, not: <value>
// (write it in quotes).", and KeyError "A source entry has no path: <entry>.".
const std::string& source_path(const Value& entry);

// Reads the source entry `entry` (see source_path for its `path`):
//   - `shuffle` and `special` count when set (by their truth value);
//   - `item_play_duration` (seconds) and `play_every_minutes` are made whole
//     numbers: 0 when absent, fractions cut toward zero, true 1 and false 0,
//     texts of decimal digits (any script's) with an optional sign and
//     blanks around them;
//   - a set `playing_time` must be a window text such as "08:00-12:00"
//     whose clock times run from 00:00 to 23:59;
//   - `days`, `start_date` and `end_date` as read_day_rules reads them.
// The kind is decided from these values: an advert source when
// `play_every_minutes` is a number other than 0 (also 0.5 or -3), else a
// special source when `special` is set, else a regular one.
//
// Normalises, appending one warning line naming the source to `warnings`
// for each: a negative item play time is played as 0 (the media's own
// length); an advert period below one minute is played as one minute. An
// advert period above MAX_ADVERT_PERIOD is cut to it without a warning.
//
// Fails with ValueError "Invalid <key> of source <path>: <value> is not a
// whole number." (or "... is out of range."), and "Invalid <playing_time> of
// source <path>: ..." naming the value, also for a text that is no window at
// all ("... '08.00-12.00' is not a window such as 08:00-12:00.").
SourceSettings read_source(const Value& entry, std::vector<std::string>& warnings);

// A source entry as the settings were read at start-up: its settings, or the
// failure of reading them, which the start-up does not report. Values inside
// an entry are refused only when the playlists are made, so `error` travels
// with the record until then.
struct SourceEntry {
  std::optional<SourceSettings> settings;  // set unless reading failed
  std::exception_ptr error;                // why reading failed
  std::vector<std::string> warnings;       // of read_source, not logged yet
  // Whether `special` and `play_every_minutes` are set (see is_set), also
  // when reading failed: the start-up refuses an entry that sets both.
  bool special = false;
  bool play_every_minutes = false;
};

// read_source, with its failure kept in the result instead of thrown.
SourceEntry read_source_entry(const Value& entry);

// The settings of `entry`; rethrows its error when reading it failed.
const SourceSettings& settings_of(const SourceEntry& entry);

}  // namespace corvane

#endif  // CORVANE_CONFIG_SOURCE_ENTRY_H_
