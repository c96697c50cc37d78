/*
 * Accepts a name that is_never_media does not rule out and that has an allowed ending.
 */
#include "watchers/source_file_filter.h"

#include "files/file_suffix.h"
#include "playlist/source_listing.h"

namespace corvane {

bool SourceFileFilter::should_watch_file(std::string_view name) const {
  return !is_never_media(name) && has_suffix_lowered(name, _allowed_extensions);
}

}  // namespace corvane
