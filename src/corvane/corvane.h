#ifndef CORVANE_CORVANE_CORVANE_H_
#define CORVANE_CORVANE_CORVANE_H_

#include <asio/awaitable.hpp>

namespace corvane {

// The whole run on the event loop: while the run is healthy it does not end;
// it ends by throwing the failure that stopped it.
asio::awaitable<void> main_coro();

}  // namespace corvane

#endif  // CORVANE_CORVANE_CORVANE_H_
