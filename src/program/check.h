#ifndef CORVANE_PROGRAM_CHECK_H_
#define CORVANE_PROGRAM_CHECK_H_

#include <cstddef>
#include <exception>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "config/config.h"

namespace corvane {

// What the check found in one source folder, today.
struct SourceCheck {
  SourceSettings settings;
  std::size_t files = 0;           // media and playlist files in the folder
  std::vector<std::string> dated;  // names of files dated for today
  // Names of files dated for another day, and of files whose name the date
  // pattern matches but gives no date.
  std::vector<std::string> skipped;
};

// The sources that passed, in settings order, and every problem found.
struct CheckOutcome {
  std::vector<SourceCheck> sources;
  std::vector<std::exception_ptr> problems;
};

// Tests what a run reads after the start-up checks, without VLC: the date
// pattern, then for every source entry its values (logging the warnings of
// normalised values, as a run does), its folder's listing and the dates in
// its file names, on `clock`'s local date. A problem does not stop the
// check: each one is kept, with the error a run would end with (the error
// kept for the entry, the pattern's ValueError, the listing's
// filesystem_error), and a source with a problem is left out of `sources`.
// A file name that the pattern matches but that gives no date is no
// problem: as in a run, the file is skipped with an error line in the
// general log. With a pattern that does not compile no dates can be told, so
// no source is listed.
CheckOutcome check_source_folders(const Config& config, const Clock& clock);

// One line, without a line end, e.g.
//   regular /srv/day; 08:00-12:00; 3 files; dated for today: 24-12-2026 a.mp4;
//   skipped: 25-12-2026 b.mp4
// The kind is "regular", "special" or "advert every N minutes" (the period
// played), the window "all day" when the source has none, names are listed
// as "none" when there are none and are joined by ", ".
std::string check_line(const SourceCheck& source);

// The --check command: one check_line per source on `out`, each problem to
// `report`. Returns 0 when there is no problem, else SETTINGS_ERROR_STATUS.
int check_command(const Config& config, const Clock& clock, std::ostream& out,
                  const std::function<void(std::exception_ptr)>& report);

}  // namespace corvane

#endif  // CORVANE_PROGRAM_CHECK_H_
