/*
 * Checks ConsoleSink against spdlog's own colour sink. The first test sends one message object
 * through both sinks, each with its own temporary file and an equal pattern, and compares the two
 * files byte for byte. Equal output can't show how it was made, so the second test plugs in a
 * formatter that records payload sizes, which tells whether a long message was formatted or
 * written around.
 */
#include "log/console_sink.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/pattern_formatter.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "log/log.h"

namespace corvane {
namespace {

using StockSink = spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>;

// An unbuffered temporary file, like standard error, and what was written to it.
class Output {
 public:
  // setvbuf has to come before any other use of the stream.
  Output() : _file(std::tmpfile()) { std::setvbuf(_file, nullptr, _IONBF, 0); }
  ~Output() { std::fclose(_file); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  FILE* file() const { return _file; }
  // Reads with pread at an offset of its own, so the file position that the sink's next write
  // depends on does not move and this can be called between writes.
  std::string text() const {
    std::fflush(_file);
    std::string out;
    char buffer[65536];
    ssize_t n = 0;
    off_t offset = 0;
    while ((n = pread(fileno(_file), buffer, sizeof buffer, offset)) > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      offset += n;
    }
    return out;
  }

 private:
  FILE* _file;
};

// A message like the entry of a built playlist: a head, then a tab-indented
// path on a line of its own per item.
std::string entry_of(std::size_t items) {
  // For 2000 items this head is 59 bytes and each item 22 plus its digits: 59 + 44000 + 6890 =
  // 50949 bytes, well past LONG_MESSAGE.
  std::string text = "Playlist PRIMARY has been built from 1 source(s) and files.";
  for (std::size_t i = 0; i < items; ++i)
    text += "\n\t/srv/media/clip-" + std::to_string(i) + ".mp4";
  return text;
}

TEST(ConsoleSinkTest, WritesTheSameBytesAsSpdlogsSink) {
  // 16 * 1024 = 16384 bytes already count as long, so this is the shortest long message, and
  // at_limit.substr(1) with 16383 bytes is the longest that is not.
  const std::string at_limit(ConsoleSink::LONG_MESSAGE, 'x');
  const std::string coloured = fmt::format("%^{}%$", LOG_PATTERN);  // as the log sets it
  const struct {
    const char* name;
    std::string pattern;
    spdlog::color_mode colour;
    std::string message;
  } cases[] = {
      {"short", LOG_PATTERN, spdlog::color_mode::never, "Corvane stopped."},
      {"empty", LOG_PATTERN, spdlog::color_mode::never, ""},
      {"one below the limit", LOG_PATTERN, spdlog::color_mode::never, at_limit.substr(1)},
      {"at the limit", LOG_PATTERN, spdlog::color_mode::never, at_limit},
      {"built entry", LOG_PATTERN, spdlog::color_mode::never, entry_of(20000)},
      {"built entry, colour marks", coloured, spdlog::color_mode::never, entry_of(20000)},
      {"built entry, coloured", coloured, spdlog::color_mode::always, entry_of(20000)},
      {"text after the message", "<%v> [%l]", spdlog::color_mode::never, entry_of(2000)},
      {"no message in the line", "[%H:%M:%S]", spdlog::color_mode::never, entry_of(2000)},
      {"message twice", "%v|%v", spdlog::color_mode::never, entry_of(2000)},
      {"message padded", "%-20v|", spdlog::color_mode::never, entry_of(2000)},
      {"message cut", "%-8!v", spdlog::color_mode::never, entry_of(2000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Output stock_out, ours_out;
    StockSink stock(stock_out.file(), c.colour);
    ConsoleSink ours(ours_out.file(), c.colour);
    stock.set_formatter(std::make_unique<spdlog::pattern_formatter>(c.pattern));
    ours.set_formatter(std::make_unique<spdlog::pattern_formatter>(c.pattern));
    // Both sinks get the same object because its time is fixed here; two messages could fall on
    // either side of a second and differ in %S.
    const spdlog::details::log_msg msg("corvane", spdlog::level::info, c.message);
    for (int i = 0; i < 2; ++i) {
      stock.log(msg);
      ours.log(msg);
    }
    const std::string expected = stock_out.text();
    EXPECT_EQ(ours_out.text(), expected);
    // Keeps two empty files from passing as equal. The cut pattern keeps 8 bytes of the message,
    // so its two lines give at least 2 * 8 = 16; the empty message asks for 0.
    EXPECT_GE(expected.size(), 2 * std::min(c.message.size(), std::size_t{8}));
  }
}

// Records the size of the longest message it was asked to format.
class MeasuringFormatter final : public spdlog::formatter {
 public:
  explicit MeasuringFormatter(std::shared_ptr<std::size_t> longest)
      : _longest(std::move(longest)) {}
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    *_longest = std::max(*_longest, msg.payload.size());
    _inner.format(msg, dest);
  }
  // A clone reports to the same counter, so the test sees the size whichever copy does the
  // formatting.
  std::unique_ptr<spdlog::formatter> clone() const override {
    return std::make_unique<MeasuringFormatter>(_longest);
  }

 private:
  std::shared_ptr<std::size_t> _longest;
  spdlog::pattern_formatter _inner{LOG_PATTERN};
};

TEST(ConsoleSinkTest, FormatsOnlyTheLineAroundALongMessage) {
  const struct {
    spdlog::color_mode colour;
    bool copied;
  } cases[] = {{spdlog::color_mode::never, false}, {spdlog::color_mode::always, true}};
  const std::string long_message = entry_of(5000);
  ASSERT_GE(long_message.size(), ConsoleSink::LONG_MESSAGE);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copied ? "coloured" : "not coloured");
    Output out;
    ConsoleSink sink(out.file(), c.colour);
    auto longest = std::make_shared<std::size_t>(0);
    sink.set_formatter(std::make_unique<MeasuringFormatter>(longest));
    sink.log(spdlog::details::log_msg("", spdlog::level::info, long_message));
    EXPECT_EQ(*longest >= long_message.size(), c.copied) << *longest;
    // Without this, a sink that dropped the message would also leave the recorded size small and
    // pass the check above.
    EXPECT_NE(out.text().find(long_message), std::string::npos);
  }
}

}  // namespace
}  // namespace corvane
