#ifndef CORVANE_ERRORS_SYSTEM_ERROR_TEXT_H_
#define CORVANE_ERRORS_SYSTEM_ERROR_TEXT_H_

#include <string>

namespace corvane {

// The system's own text (UTF-8) for the Windows error code `code`, as
// GetLastError gives it, without the final period and line end so that it
// can end a sentence of ours: "Cannot start <path>: <text>.". A code that
// the system has no text for gives "error <code>". Never fails.
std::string system_error_text(unsigned long code);

}  // namespace corvane

#endif  // CORVANE_ERRORS_SYSTEM_ERROR_TEXT_H_
