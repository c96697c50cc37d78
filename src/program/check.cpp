/*
 * Goes through the settings' sources, lists each folder for today's date and renders what it found
 * as one line of text per source. Failures are gathered as exception pointers instead of ending
 * the walk, so one pass shows them all. check_command then prints the good sources first, reports
 * the problems after them and derives the exit status from whether there were any.
 */
#include "program/check.h"

#include <fmt/format.h>

#include <optional>

#include "clock/clock_time.h"
#include "files/file_name.h"
#include "log/escape.h"
#include "log/log.h"
#include "playlist/day_rules.h"
#include "playlist/file_name_date.h"
#include "playlist/source_listing.h"
#include "program/exit_status.h"
#include "text/minutes_text.h"
#include "text/regex.h"

namespace corvane {

namespace {

std::string kind_text(const SourceSettings& settings) {
  switch (settings.kind) {
    case SourceKind::SPECIAL:
      return "special";
    case SourceKind::ADVERT:
      // Uses the period that is really played, which may have been cut to MAX_ADVERT_PERIOD, not
      // the number written in the settings.
      return "advert " + every_minutes_words(settings.advert_period.count());
    case SourceKind::REGULAR:
      break;
  }
  return "regular";
}

// The window, then the days and dates when there are any.
std::string window_text(const SourceSettings& settings) {
  // Needs both ends; with either one unset the text is "all day".
  std::string text =
      !settings.start_time || !settings.end_time
          ? "all day"
          : format_clock_time(*settings.start_time) + "-" + format_clock_time(*settings.end_time);
  if (settings.day_rules.any()) text += "; " + day_rules_text(settings.day_rules);
  return text;
}

std::string names_text(const std::vector<std::string>& names) {
  return names.empty() ? "none" : fmt::format("{}", fmt::join(names, ", "));
}

// Copies the name, as the path is a view of the listing's text, which goes when check_source
// returns.
std::string file_name(std::string_view path) { return std::string(file_name_of(path)); }

// Lists the folder of `source` by the playlists' rule on `today`, sorted: a
// name that the pattern matches but that gives no date is skipped with the
// build's error line. Adds a problem when the folder cannot be listed, and
// then gives nothing.
std::optional<SourceCheck> check_source(const SourceSettings& settings,
                                        const std::vector<std::string>& extensions,
                                        const Regex& pattern, std::chrono::year_month_day today,
                                        std::vector<std::exception_ptr>& problems) {
  SourceCheck source{settings, 0, {}, {}};
  SourceListing listing;
  try {
    listing = list_source_folder(settings.path, extensions, pattern, today, ListingOrder::SORTED);
  } catch (...) {
    // Keeps whatever was thrown with its type, so that the reporter can tell a file-system error
    // from a timeout.
    problems.push_back(std::current_exception());
    return std::nullopt;
  }
  // Counts skipped files too: one playing file and two of other days give 3.
  source.files = listing.files.size();
  for (const ListedFile& file : listing.files) {
    switch (file.verdict) {
      case FileVerdict::UNDATED:
        break;
      case FileVerdict::DATED_TODAY:
        source.dated.push_back(file_name(file.path));
        break;
      case FileVerdict::BAD_NAME:
        // Only a name without a real date is logged; a file of another day is ordinary and shows
        // up just in `skipped`.
        general_log().error(bad_file_name_line(file.path, file.problem));
        source.skipped.push_back(file_name(file.path));
        break;
      case FileVerdict::OTHER_DAY:
        source.skipped.push_back(file_name(file.path));
        break;
    }
  }
  return source;
}

}  // namespace

CheckOutcome check_source_folders(const Config& config, const Clock& clock) {
  CheckOutcome outcome;
  std::optional<Regex> pattern;
  try {
    pattern.emplace(config.filename_with_a_date_pattern);
  } catch (...) {
    outcome.problems.push_back(std::current_exception());
  }
  // Read once, so every source is judged for the same day even if midnight passes during the
  // check.
  const auto today = clock.local_now().date;
  for (const SourceEntry& entry : config.sources) {
    if (entry.error) {
      outcome.problems.push_back(entry.error);
      continue;
    }
    // Comes before the pattern test, so a pattern that does not compile still leaves the entries'
    // errors and warnings visible.
    for (const auto& warning : entry.warnings) logger().warn(escape_control(warning));
    if (!pattern) continue;
    // An empty result needs no handling here, as check_source has already added its problem.
    if (auto source = check_source(*entry.settings, config.allowed_extensions, *pattern, today,
                                   outcome.problems)) {
      outcome.sources.push_back(std::move(*source));
    }
  }
  return outcome;
}

std::string check_line(const SourceCheck& source) {
  return fmt::format("{} {}; {}; {} {}; dated for today: {}; skipped: {}",
                     kind_text(source.settings), source.settings.path, window_text(source.settings),
                     source.files, source.files == 1 ? "file" : "files", names_text(source.dated),
                     names_text(source.skipped));
}

int check_command(const Config& config, const Clock& clock, std::ostream& out,
                  const std::function<void(std::exception_ptr)>& report) {
  const CheckOutcome outcome = check_source_folders(config, clock);
  for (const auto& source : outcome.sources) out << check_line(source) << "\n";
  // Flushed before the problems are reported, so the source lines are out first when both streams
  // end up in one place.
  out << std::flush;
  for (const auto& problem : outcome.problems) report(problem);
  return outcome.problems.empty() ? 0 : SETTINGS_ERROR_STATUS;
}

}  // namespace corvane
