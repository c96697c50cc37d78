#ifndef CORVANE_LOOP_ASIO_H_
#define CORVANE_LOOP_ASIO_H_

// The event loop is Boost.Asio's. Inside the program it goes by the short
// name asio::, as in Asio's own examples.
#include <boost/asio/awaitable.hpp>

namespace corvane {
namespace asio = boost::asio;
}  // namespace corvane

#endif  // CORVANE_LOOP_ASIO_H_
