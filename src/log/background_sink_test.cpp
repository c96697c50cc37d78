#include "log/background_sink.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// An output that holds every write while its gate is closed, as a pipe that
// nobody reads does, and keeps the lines it was given.
class GatedSink final : public spdlog::sinks::sink {
 public:
  void log(const spdlog::details::log_msg& msg) override {
    std::unique_lock lock(_mutex);
    ++_entered;
    _changed.notify_all();
    _changed.wait(lock, [this] { return _open; });
    spdlog::memory_buf_t formatted;
    _formatter->format(msg, formatted);
    _lines.emplace_back(formatted.data(), formatted.size());
  }
  void flush() override {}
  void set_pattern(const std::string& pattern) override {
    _formatter =
        std::make_unique<spdlog::pattern_formatter>(pattern, spdlog::pattern_time_type::local, "");
  }
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override {
    _formatter = std::move(formatter);
  }

  void open(bool open) {
    std::lock_guard lock(_mutex);
    _open = open;
    _changed.notify_all();
  }
  // Waits until `count` writes have begun.
  bool wait_entered(int count) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, 10s, [&] { return _entered >= count; });
  }
  Lines lines() {
    std::lock_guard lock(_mutex);
    return _lines;
  }

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  bool _open = true;
  int _entered = 0;
  Lines _lines;
  std::unique_ptr<spdlog::formatter> _formatter =
      std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::local, "");
};

void log_line(spdlog::sinks::sink& sink, const std::string& text,
              spdlog::level::level_enum level = spdlog::level::info) {
  sink.log(spdlog::details::log_msg("corvane", level, text));
}

// Runs `work` on a thread of its own; whether it finished within 5 seconds
// (a call that waits for the stalled output never would).
template <class Work>
bool finishes(Work work) {
  auto done = std::async(std::launch::async, std::move(work));
  return done.wait_for(5s) == std::future_status::ready;
}

TEST(BackgroundSinkTest, WritesEveryLineInOrderThroughTheInnerSink) {
  auto inner = std::make_shared<GatedSink>();
  BackgroundSink sink(inner);
  sink.set_formatter(
      std::make_unique<spdlog::pattern_formatter>("%l %v", spdlog::pattern_time_type::local, ""));
  for (int i = 0; i < 100; ++i) log_line(sink, "line " + std::to_string(i));
  ASSERT_TRUE(sink.drain(10s));
  Lines expected;
  for (int i = 0; i < 100; ++i) expected.push_back("info line " + std::to_string(i));
  EXPECT_EQ(inner->lines(), expected);
  EXPECT_EQ(sink.dropped(), 0u);
}

TEST(BackgroundSinkTest, AStalledOutputHoldsNoCallerAndDroppedLinesAreCountedOnceItMoves) {
  auto inner = std::make_shared<GatedSink>();
  // Lines of 6 bytes; the backlog takes lines while it holds fewer than 60,
  // the one being written included.
  BackgroundSink sink(inner, 60);
  sink.set_formatter(
      std::make_unique<spdlog::pattern_formatter>("%l %v", spdlog::pattern_time_type::local, ""));
  inner->open(false);
  log_line(sink, "line00");
  ASSERT_TRUE(inner->wait_entered(1));  // the writer holds it, stuck
  EXPECT_TRUE(finishes([&] {
    for (int i = 1; i <= 15; ++i)
      log_line(sink, "line" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  }));
  EXPECT_FALSE(sink.drain(50ms));
  EXPECT_EQ(sink.dropped(), 6u);  // lines 10 to 15

  inner->open(true);
  ASSERT_TRUE(sink.drain(10s));
  log_line(sink, "line16");
  log_line(sink, "line17");
  ASSERT_TRUE(sink.drain(10s));
  Lines expected;
  for (int i = 0; i <= 9; ++i) {
    expected.push_back("info line" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  }
  expected.push_back("warning 6 log line(s) were dropped while the log could not be written.");
  expected.push_back("info line16");
  expected.push_back("info line17");
  EXPECT_EQ(inner->lines(), expected);
}

TEST(BackgroundSinkTest, ALineLongerThanTheBacklogStillGoesWhenTheBacklogIsEmpty) {
  auto inner = std::make_shared<GatedSink>();
  BackgroundSink sink(inner, 10);
  const std::string long_line(1000, 'x');
  log_line(sink, long_line);
  ASSERT_TRUE(sink.drain(10s));
  log_line(sink, long_line);
  ASSERT_TRUE(sink.drain(10s));
  EXPECT_EQ(inner->lines(), (Lines{long_line, long_line}));
}

// An output that keeps where each line's text lay, besides the lines.
class AddressSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<const char*> addresses;
  Lines lines;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    addresses.push_back(msg.payload.data());
    lines.emplace_back(msg.payload.data(), msg.payload.size());
  }
  void flush_() override {}
};

TEST(BackgroundSinkTest, AGivenLineIsWrittenFromItsOwnTextAndOtherSinksStillSeeIt) {
  auto inner = std::make_shared<AddressSink>();
  auto background = std::make_shared<BackgroundSink>(inner);
  auto beside = std::make_shared<AddressSink>();
  spdlog::logger log("corvane", {background, beside});
  log.set_pattern("%v");

  std::string entry(100000, 'x');
  const char* const text = entry.data();
  log_given(log, spdlog::level::info, std::move(entry));
  log.info(std::string(20000, 'y'));
  log_given(log, spdlog::level::debug, std::string(20000, 'z'));  // under the level: nothing
  ASSERT_TRUE(background->drain(10s));

  EXPECT_EQ(inner->lines, (Lines{std::string(100000, 'x'), std::string(20000, 'y')}));
  EXPECT_EQ(beside->lines, inner->lines);
  ASSERT_EQ(inner->addresses.size(), 2u);
  EXPECT_EQ(inner->addresses[0], text);                  // the given text itself, not a copy of it
  EXPECT_NE(inner->addresses[1], beside->addresses[1]);  // any other line is copied
}

TEST(BackgroundSinkTest, ItsEndWaitsForAStuckOutputOnlyBriefly) {
  auto inner = std::make_shared<GatedSink>();
  auto sink = std::make_unique<BackgroundSink>(inner);
  inner->open(false);
  log_line(*sink, "Corvane stopped.");
  ASSERT_TRUE(inner->wait_entered(1));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(finishes([&] { sink.reset(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, BackgroundSink::STOP_WAIT + 3s);
  // The writer left behind finishes its line once the output moves.
  inner->open(true);
  for (int i = 0; i < 1000 && inner->lines().empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(inner->lines(), (Lines{"Corvane stopped."}));
}

}  // namespace
}  // namespace corvane
