/*
 * Raises real signals in the test process and checks that the stop handler runs on the loop with
 * true for SIGINT and false for SIGTERM and SIGHUP, whether the signal came before or after
 * listen().
 */
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <csignal>
#include <optional>

#include "loop/asio.h"
#include "program/stop_requests.h"

namespace corvane {
namespace {

TEST(StopRequestsTest, AStopSignalReachesTheLoopEvenWhenItCameBeforeTheLoopListened) {
  const struct {
    int signal;
    bool before_listening;
    bool interrupt;
  } cases[] = {
      {SIGINT, true, true},  {SIGTERM, true, false},  {SIGHUP, true, false},
      {SIGINT, false, true}, {SIGTERM, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.signal << " before " << c.before_listening);
    // Stays empty if the handler never runs, which equals neither expected value.
    std::optional<bool> delivered;
    StopRequests stops;
    // Without the hold this would end the test program.
    if (c.before_listening) std::raise(c.signal);
    asio::io_context loop;
    {
      const StopRequests::Listening listening = stops.listen(loop, [&](bool interrupt) {
        delivered = interrupt;
        loop.stop();
      });
      // Keeps a lost signal from blocking run() for ever.
      asio::steady_timer limit(loop, std::chrono::seconds(10));
      limit.async_wait([&](const boost::system::error_code&) { loop.stop(); });
      // Posted, so the signal is raised inside run(), after listen() has returned.
      if (!c.before_listening) asio::post(loop, [&] { std::raise(c.signal); });
      loop.run();
    }
    EXPECT_EQ(delivered, c.interrupt);
  }
}

}  // namespace
}  // namespace corvane
