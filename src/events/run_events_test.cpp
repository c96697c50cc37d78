/*
 * Checks the fan-out with recorders that write to one shared list, so the entries show both what
 * each sink received and in which order the sinks were called. The duties run on a local
 * io_context, once with all returning and once with one throwing. The last test covers the sink
 * that ignores everything.
 */
#include "events/run_events.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/run_loop.h"

namespace corvane {
namespace {

using Strings = std::vector<std::string>;

// Writes each report it gets, under its name, to a shared record.
class Recorder : public RunEvents {
 public:
  // The record is held by reference and must outlive the recorder. With fails set, run() throws
  // after noting its line.
  Recorder(std::string name, Strings& record, bool fails = false)
      : _name(std::move(name)), _record(record), _fails(fails) {}

  void built(const PlaylistsBuilt& b) override {
    // Notes how many playlists there are, not their item counts: one playlist and two files
    // skipped for their date give "built 1 2".
    note("built " + std::to_string(b.sizes.size()) + " " + std::to_string(b.skipped_for_date));
  }
  void item_started(const ItemStarted& i) override { note("item " + i.path + " " + i.playlist); }
  void idle() override { note("idle"); }
  void file_missing() override { note("missing"); }
  void vlc_request(double seconds, bool ok) override {
    // The cast drops the fraction, so 1.5 seconds is noted as "request 1".
    note("request " + std::to_string(static_cast<int>(seconds)) + (ok ? " ok" : " failed"));
  }
  void clock_stepped() override { note("step"); }
  void stopping() override { note("stopping"); }
  asio::awaitable<void> run() override {
    note("run");
    // Thrown inside the coroutine, so it reaches whoever awaits the duty, not the caller of run().
    if (_fails) throw std::runtime_error(_name + " failed");
    co_return;
  }

 private:
  void note(const std::string& what) { _record.push_back(_name + ": " + what); }

  std::string _name;
  Strings& _record;
  bool _fails;
};

TEST(RunEventsFanOut, PassesEveryReportToEachSinkInTheirOrder) {
  Strings record;
  Recorder a("a", record);
  Recorder b("b", record);
  RunEventsFanOut fan_out({&a, &b});
  // Calling through the base class checks that the overrides are reached by virtual dispatch, as
  // they are for code that knows only RunEvents.
  RunEvents& events = fan_out;
  // The last two fields are the files skipped for their date, 2, and for a bad name, 0. Only the
  // first appears in the record.
  events.built({RebuildReason::CHANGE, {{"PRIMARY", 1}}, 2, 0});
  events.item_started({.path = "/m/a.mp4", .seconds = 3, .playlist = "ADS", .next_rebuild = {}});
  events.idle();
  events.file_missing();
  events.vlc_request(1.5, false);
  events.clock_stepped();
  events.stopping();
  EXPECT_EQ(record,
            (Strings{"a: built 1 2", "b: built 1 2", "a: item /m/a.mp4 ADS", "b: item /m/a.mp4 ADS",
                     "a: idle", "b: idle", "a: missing", "b: missing", "a: request 1 failed",
                     "b: request 1 failed", "a: step", "b: step", "a: stopping", "b: stopping"}));
}

TEST(RunEventsFanOut, RunsEverySinksDutyAndEndsWithTheFirstFailure) {
  Strings record;
  Recorder a("a", record);
  Recorder b("b", record, true);
  Recorder c("c", record);
  asio::io_context loop;
  // Duties that return drop out; when all have, the fan-out's returns too.
  RunEventsFanOut quiet({&a, &c});
  testing::run_until_idle(loop, quiet.run());
  EXPECT_EQ(record, (Strings{"a: run", "c: run"}));

  // The recorders still write to the same list, so the first run's lines must go before the second
  // is compared.
  record.clear();
  RunEventsFanOut failing({&a, &b, &c});
  // EXPECT_THROW checks only the type, so the inner catch compares the message and then rethrows
  // for the outer check.
  EXPECT_THROW(
      {
        try {
          testing::run_until_idle(loop, failing.run());
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "b failed");
          throw;
        }
      },
      std::runtime_error);
  // The line of c is present although b, ahead of it, throws: each duty gets started before the
  // failure ends the group.
  EXPECT_EQ(record, (Strings{"a: run", "b: run", "c: run"}));
}

TEST(NullRunEvents, TakesEveryReportAndItsDutyReturnsAtOnce) {
  NullRunEvents nobody;
  RunEvents& events = nobody;
  events.built({});
  events.item_started({});
  events.stopping();
  asio::io_context loop;
  EXPECT_NO_THROW(testing::run_until_idle(loop, events.run()));
}

}  // namespace
}  // namespace corvane
