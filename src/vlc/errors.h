#ifndef CORVANE_VLC_ERRORS_H_
#define CORVANE_VLC_ERRORS_H_

#include <source_location>
#include <string>

#include "errors/error.h"

namespace corvane {

// Common base of the media player control errors; never raised by itself.
class VLCError : public Error {
 public:
  using Error::Error;
};

// VLC's web interface did not answer at the configured address.
class VLCConnectionError : public VLCError {
 public:
  explicit VLCConnectionError(std::source_location where = std::source_location::current())
      : VLCError("Failed to connect to the VLC web server.", where) {}
};

// The VLC that the launcher started has ended.
class VLCExitError : public VLCError {
 public:
  explicit VLCExitError(std::source_location where = std::source_location::current())
      : VLCError("VLC was closed.", where) {}
};

// A request to VLC's web interface failed: no connection, no complete
// reply in time, a refusing status (400 to 599) or a status that is not
// JSON. The message names the request's address and what went wrong.
class VLCRequestError : public VLCError {
 public:
  using VLCError::VLCError;
};

}  // namespace corvane

#endif  // CORVANE_VLC_ERRORS_H_
