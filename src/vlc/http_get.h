#ifndef CORVANE_VLC_HTTP_GET_H_
#define CORVANE_VLC_HTTP_GET_H_

#include <chrono>
#include <optional>
#include <string>

#include "loop/asio.h"
#include "vlc/reply.h"

namespace corvane {

// Time limits of one request. `connect` bounds the connection set-up;
// `total` bounds the whole request, from the start until the reply is
// complete, however slowly the server sends it.
struct RequestLimits {
  std::chrono::milliseconds connect{3000};
  std::chrono::milliseconds total{10000};
};

// What became of one request: the reply, or, when no complete reply came
// in, a short phrase saying what went wrong (e.g. "no connection could be
// made", "no complete reply within 10 seconds").
struct HttpOutcome {
  std::optional<VLCReply> reply;
  std::string failure;
};

// Sends one GET request for `target` (the address path and query string,
// sent exactly as given, with no further encoding) to `base_url`
// ("http://host:port") on a fresh connection that is closed afterwards.
// With a `password`, the request carries basic-authentication credentials
// made of an empty user name and that password (its bytes as given,
// normally UTF-8). Never throws for transport failures; every status counts
// as a reply. Completes within the limits, apart from the time that
// resolving a host name (not an address written as digits) may take, and
// never holds the event loop. A host name is looked up once through
// HostAddressBook::shared() and again only after a connection to its
// addresses failed. Destroying the coroutine closes the connection and
// abandons a lookup without waiting for it.
asio::awaitable<HttpOutcome> http_get(std::string base_url, std::string target,
                                      std::optional<std::string> password, RequestLimits limits);

// "3 seconds", "1 second", "0.25 seconds".
std::string format_seconds(std::chrono::milliseconds d);

}  // namespace corvane

#endif  // CORVANE_VLC_HTTP_GET_H_
