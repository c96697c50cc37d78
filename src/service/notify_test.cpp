/*
 * Runs the notifier against a ManagerSocket that stands for the service manager, then compares the
 * messages it received, in order, with the exact text expected. The coroutine tests drive an
 * io_context for a bounded real time, since the watchdog never ends by itself. The interval and
 * status tests need no socket: they call the free functions with tables of cases.
 */
#include "service/notify.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "testing/manager_socket.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

using testing::ManagerSocket;

using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

TEST(ServiceNotifier, SendsEachMessageAsOneDatagramToAPathOrAnAbstractName) {
  testing::TempFolder t;
  // The abstract name carries the process id because such names are shared across the machine's
  // network namespace: two test runs at once would otherwise claim the same one.
  const std::string names[] = {t / "notify", "@corvane-notify-test-" + std::to_string(::getpid())};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    ManagerSocket manager(name);
    ASSERT_TRUE(manager.bound());
    ServiceNotifier notifier(name);
    EXPECT_TRUE(notifier.enabled());
    notifier.ready();
    // The line break and the escape character must arrive as visible text; a raw line break would
    // start a second "KEY=value" line inside the datagram.
    notifier.status("Playing a\nb\x1b[2J.mp4 (30 s) from PRIMARY; next rebuild 12:00");
    notifier.ready();  // once only
    notifier.watchdog();
    notifier.status("Waiting");
    notifier.stopping();
    // Six calls but five datagrams, as the second ready() sends nothing.
    EXPECT_EQ(manager.received(),
              (Strings{"READY=1",
                       "STATUS=Playing a\\nb\\x1b[2J.mp4 (30 s) from PRIMARY; next rebuild 12:00",
                       "WATCHDOG=1", "STATUS=Waiting", "STOPPING=1"}));
  }
}

TEST(ServiceNotifier, WithoutASocketOrWithABrokenOneNothingGoesOutAndNothingFails) {
  testing::TempFolder t;
  // In turn: no socket, a name that is neither absolute nor abstract, a path nobody has bound, and
  // one of 201 characters, more than the 108 bytes that Linux's sun_path holds.
  for (const std::string& name : {std::string(), std::string("relative/notify"),
                                  t / "nobody-listens", std::string("/").append(200, 'x')}) {
    SCOPED_TRACE(name);
    ServiceNotifier notifier(name);
    notifier.ready();
    notifier.stopping();
    // ready() and stopping() return nothing, so for them the test is that they come back; send()
    // is the call that tells the message was dropped.
    EXPECT_FALSE(notifier.send("WATCHDOG=1"));
  }
  EXPECT_FALSE(ServiceNotifier().enabled());
}

TEST(ServiceNotifier, AsTheRunsSinkItSaysReadyOnceThenEachStatusAndTheStop) {
  testing::TempFolder t;
  ManagerSocket manager(t / "notify");
  ASSERT_TRUE(manager.bound());
  ServiceNotifier notifier(manager.name());
  RunEvents& sink = notifier;
  sink.built({});
  // Waiting counts as ready too, so READY=1 goes out here, before the status, and item_started
  // does not repeat it.
  sink.idle();
  sink.item_started({.path = "/srv/media/clip.mp4",
                     .seconds = 30.9,
                     .playlist = "PRIMARY",
                     .next_rebuild = std::chrono::hours(12)});
  sink.file_missing();
  sink.vlc_request(0.1, false);
  sink.stopping();
  // built, file_missing and vlc_request leave no message, and 30.9 seconds are cut to 30, not
  // rounded to 31.
  EXPECT_EQ(
      manager.received(),
      (Strings{"READY=1", "STATUS=Waiting for files to play",
               "STATUS=Playing clip.mp4 (30 s) from PRIMARY; next rebuild 12:00", "STOPPING=1"}));
}

TEST(ServiceNotifier, ItsDutyIsTheWatchdogWhenOneIsAskedForAndNothingElse) {
  testing::TempFolder t;
  ManagerSocket manager(t / "notify");
  ASSERT_TRUE(manager.bound());
  for (const bool watchdog : {false, true}) {
    SCOPED_TRACE(watchdog);
    // Half of 10 s is far beyond the 200 ms the loop runs, so just the ping sent at once can
    // arrive.
    ServiceNotifier notifier(manager.name(), watchdog ? std::optional(10s) : std::nullopt);
    asio::io_context loop;
    bool ended = false;
    // A completion handler instead of detached, so that the test sees whether the coroutine
    // returned.
    asio::co_spawn(loop, notifier.run(), [&](std::exception_ptr) { ended = true; });
    loop.run_for(200ms);
    // Without a watchdog it returns at once; with one it pings and goes on.
    EXPECT_EQ(ended, !watchdog);
    EXPECT_EQ(manager.received(), watchdog ? Strings{"WATCHDOG=1"} : Strings{});
  }
}

TEST(WatchdogInterval, IsWatchdogUsecWhenMeantForThisProcess) {
  const struct {
    const char* usec;
    const char* pid;
    std::optional<std::chrono::microseconds> expected;
  } cases[] = {
      {"30000000", nullptr, 30s},         {"30000000", "4242", 30s},
      {"30000000", "4243", std::nullopt}, {"30000000", "x", std::nullopt},
      {nullptr, nullptr, std::nullopt},   {"", nullptr, std::nullopt},
      {"0", nullptr, std::nullopt},       {"-5", nullptr, std::nullopt},
      {"12s", nullptr, std::nullopt},     {"99999999999999999999999", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    // An unset variable is a null pointer, from which no std::string may be built.
    SCOPED_TRACE(std::string(c.usec ? c.usec : "(unset)") + " " + (c.pid ? c.pid : "(unset)"));
    // With 4242 as the own id, "4242" or no id gives 30,000,000 microseconds = 30 s, while "4243"
    // and "x" give none. The longest number does not fit in 64 bits and must give none rather than
    // a wrapped value.
    EXPECT_EQ(watchdog_interval(c.usec, c.pid, 4242), c.expected);
  }
}

TEST(WatchdogCoro, PingsAtHalfTheInterval) {
  testing::TempFolder t;
  ManagerSocket manager(t / "notify");
  ASSERT_TRUE(manager.bound());
  // Declared before the loop because the coroutine holds a reference to it: the loop goes first at
  // the end of the test, and the suspended coroutine with it.
  ServiceNotifier notifier(manager.name());
  asio::io_context loop;
  asio::co_spawn(loop, watchdog_coro(notifier, 200ms), asio::detached);
  const auto started = std::chrono::steady_clock::now();
  loop.run_for(2s);
  // Measured rather than taken as 2 s, since the run may last longer: 2.35 s would allow 23 + 1 =
  // 24 messages.
  const auto elapsed = std::chrono::steady_clock::now() - started;
  const Strings received = manager.received();
  // One at once, then one every 100 ms: about 21 in two seconds. A loaded
  // machine may fall behind, but never gets ahead.
  EXPECT_LE(received.size(), static_cast<std::size_t>(elapsed / 100ms) + 1);
  EXPECT_GE(received.size(), 8u);
  for (const auto& message : received) EXPECT_EQ(message, "WATCHDOG=1");
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(PlayingStatus, NamesTheFileItsWholeSecondsItsPlaylistAndTheNextRebuild) {
  using std::chrono::hours;
  using std::chrono::minutes;
  // Out of order on purpose: at 07:00 the answer is 08:30, although 12:00 comes earlier in the
  // list.
  const std::vector<minutes> times{minutes(0), hours(12), hours(8) + minutes(30)};
  const struct {
    std::chrono::microseconds now;
    std::string expected;
  } cases[] = {
      {hours(7), "Playing clip.mp4 (30 s) from PRIMARY; next rebuild 08:30"},
      {hours(8) + minutes(30), "Playing clip.mp4 (30 s) from PRIMARY; next rebuild 12:00"},
      {hours(13), "Playing clip.mp4 (30 s) from PRIMARY; next rebuild 00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // At exactly 08:30 the next time is 12:00, because a time equal to now is not after it; at
    // 13:00 none is left today, so the earliest, 00:00, is named.
    EXPECT_EQ(playing_status("/srv/media/clip.mp4", 30.9, "PRIMARY", next_daily_time(times, c.now)),
              c.expected);
  }
}

}  // namespace
}  // namespace corvane
