/*
 * Hands the name and the allowed endings to has_suffix_lowered, which decides.
 */
#include "watchers/source_file_filter.h"

#include "files/file_suffix.h"

namespace corvane {

bool SourceFileFilter::should_watch_file(std::string_view name) const {
  return has_suffix_lowered(name, _allowed_extensions);
}

}  // namespace corvane
