#include "log/console_sink.h"

#include <spdlog/pattern_formatter.h>

#include <string>
#include <string_view>

#include "log/console.h"

namespace corvane {

namespace {

// Stands for the message when the line around it is formatted. No time
// stamp, level or logger name holds these control characters, and it is
// longer than spdlog's widest padding (64), so that a format which cuts its
// message (and would cut a long one) cuts the marker too; a long message is
// never padded.
const std::string& marker() {
  static const std::string text = [] {
    std::string made;
    for (int i = 0; i < 40; ++i) made += "\x1e\x1f";
    return made;
  }();
  return text;
}

}  // namespace

ConsoleSink::ConsoleSink(FILE* target, spdlog::color_mode mode)
    : Base(target, mode),
      _target(target),
      _formatter(std::make_unique<spdlog::pattern_formatter>()) {}

void ConsoleSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter) {
  std::lock_guard<std::mutex> lock(_mutex);
  _formatter = formatter->clone();
  Base::set_formatter(std::move(formatter));
}

void ConsoleSink::log(const spdlog::details::log_msg& msg) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (msg.payload.size() >= LONG_MESSAGE && !should_color() && _write_around(msg)) return;
  Base::log(msg);
}

// Formats the line with the marker for the message and writes what comes
// before it, the message itself and what follows; false, having written
// nothing, when the marker does not stand once and whole in the line (the
// format cuts the message, or shows it twice or not at all).
bool ConsoleSink::_write_around(const spdlog::details::log_msg& msg) {
  spdlog::details::log_msg frame = msg;
  const std::string& marker_text = marker();
  frame.payload = spdlog::string_view_t(marker_text.data(), marker_text.size());
  spdlog::memory_buf_t formatted;
  _formatter->format(frame, formatted);
  const std::string_view line(formatted.data(), formatted.size());
  const std::size_t at = line.find(marker_text);
  if (at == std::string_view::npos || line.find(marker_text, at + 1) != std::string_view::npos) {
    return false;
  }
  write_console_parts(_target,
                      {line.substr(0, at), std::string_view(msg.payload.data(), msg.payload.size()),
                       line.substr(at + marker_text.size())});
  return true;
}

}  // namespace corvane
