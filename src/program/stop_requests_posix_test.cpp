#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <csignal>
#include <optional>

#include "log/log.h"
#include "loop/asio.h"
#include "program/stop_requests.h"
#include "testing/log_capture.h"

namespace corvane {
namespace {

TEST(StopRequestsTest, AStopSignalReachesTheLoopEvenWhenItCameBeforeTheLoopListened) {
  const struct {
    int signal;
    bool before_listening;
    bool interrupt;
  } cases[] = {
      {SIGINT, true, true},    {SIGTERM, true, false},   {SIGHUP, true, false},
      {SIGALRM, true, false},  {SIGVTALRM, true, false}, {SIGINT, false, true},
      {SIGTERM, false, false}, {SIGALRM, false, false},  {SIGVTALRM, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.signal << " before " << c.before_listening);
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
      asio::steady_timer limit(loop, std::chrono::seconds(10));
      limit.async_wait([&](const boost::system::error_code&) { loop.stop(); });
      if (!c.before_listening) asio::post(loop, [&] { std::raise(c.signal); });
      loop.run();
    }
    EXPECT_EQ(delivered, c.interrupt);
  }
}

TEST(StopRequestsTest, SigusrOneAndTwoAreIgnoredWithADebugLineAndEndNothing) {
  const struct {
    int signal;
    const char* line;
  } cases[] = {{SIGUSR1, "Ignoring SIGUSR1."}, {SIGUSR2, "Ignoring SIGUSR2."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    testing::LogCapture log;
    bool stopped = false;
    bool ran_on = false;
    {
      StopRequests stops;
      // One held from before the loop listens, one while it listens; the
      // default handling would end the test program.
      std::raise(c.signal);
      asio::io_context loop;
      {
        const StopRequests::Listening listening = stops.listen(loop, [&](bool) { stopped = true; });
        asio::post(loop, [&] { std::raise(c.signal); });
        // The loop goes on after both: a later task still runs.
        asio::steady_timer later(loop, std::chrono::milliseconds(200));
        later.async_wait([&](const boost::system::error_code&) {
          ran_on = true;
          loop.stop();
        });
        loop.run();
      }
      // Nor does one end the process once nobody listens, or after the
      // object has gone.
      std::raise(c.signal);
    }
    std::raise(c.signal);
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(ran_on);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{c.line, c.line}));
  }
}

}  // namespace
}  // namespace corvane
