#include "log/background_sink.h"

#include <fmt/format.h>
#include <spdlog/details/log_msg_buffer.h>
#include <spdlog/pattern_formatter.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace corvane {

namespace {

// The text that log_given hands to the sinks during its call on this
// thread.
thread_local const std::shared_ptr<const std::string>* t_given = nullptr;

}  // namespace

struct BackgroundSink::State {
  State(std::shared_ptr<spdlog::sinks::sink> sink, std::size_t limit)
      : inner(std::move(sink)), backlog_limit(limit) {}

  // Writes the backlog until told to end. The inner sink is used by this
  // thread only: a new format comes through the backlog too.
  void write_all() {
    std::unique_lock lock(mutex);
    for (;;) {
      woken.wait(lock, [this] { return ending || !backlog.empty(); });
      if (backlog.empty()) return;
      Entry entry = std::move(backlog.front());
      backlog.pop_front();
      writing = true;
      lock.unlock();
      if (entry.format) {
        inner->set_formatter(std::move(entry.format));
      } else {
        if (entry.given) entry.line.payload = *entry.given;
        inner->log(entry.line);
        inner->flush();
      }
      lock.lock();
      writing = false;
      backlog_bytes -= entry.counted;
      written.notify_all();
    }
  }

  std::shared_ptr<spdlog::sinks::sink> inner;
  const std::size_t backlog_limit;
  std::mutex mutex;  // for all that follows
  std::condition_variable woken;
  std::condition_variable written;
  struct Entry {
    spdlog::details::log_msg_buffer line;
    std::size_t counted = 0;  // its bytes in backlog_bytes: none for the notice of drops
    std::unique_ptr<spdlog::formatter> format;  // when set, the new format instead of a line
    // The text of a line given up by log_given; `line` then holds the rest.
    std::shared_ptr<const std::string> given;
  };
  std::deque<Entry> backlog;
  std::size_t backlog_bytes = 0;
  bool writing = false;
  bool ending = false;
  std::uint64_t dropped_since = 0;  // since the last line taken
  std::uint64_t dropped_total = 0;
  bool writer_done = false;
};

BackgroundSink::BackgroundSink(std::shared_ptr<spdlog::sinks::sink> inner,
                               std::size_t backlog_bytes)
    : _state(std::make_shared<State>(std::move(inner), backlog_bytes)) {
  std::thread([state = _state] {
    state->write_all();
    std::lock_guard lock(state->mutex);
    state->writer_done = true;
    state->written.notify_all();
  }).detach();
}

BackgroundSink::~BackgroundSink() {
  drain(STOP_WAIT);
  std::lock_guard lock(_state->mutex);
  _state->ending = true;
  _state->woken.notify_all();
}

void BackgroundSink::log(const spdlog::details::log_msg& msg) {
  std::lock_guard lock(_state->mutex);
  State& s = *_state;
  if (!s.backlog.empty() && s.backlog_bytes >= s.backlog_limit) {
    ++s.dropped_since;
    ++s.dropped_total;
    return;
  }
  if (s.dropped_since > 0) {
    const std::string notice = fmt::format(
        "{} log line(s) were dropped while the log could not be written.", s.dropped_since);
    const spdlog::details::log_msg notice_msg(msg.logger_name, spdlog::level::warn, notice);
    s.backlog.push_back({spdlog::details::log_msg_buffer(notice_msg), 0, nullptr, nullptr});
    s.dropped_since = 0;
  }
  if (t_given != nullptr && (*t_given)->data() == msg.payload.data() &&
      (*t_given)->size() == msg.payload.size()) {
    spdlog::details::log_msg rest = msg;
    rest.payload = {};
    s.backlog.push_back(
        {spdlog::details::log_msg_buffer(rest), msg.payload.size(), nullptr, *t_given});
  } else {
    s.backlog.push_back(
        {spdlog::details::log_msg_buffer(msg), msg.payload.size(), nullptr, nullptr});
  }
  s.backlog_bytes += msg.payload.size();
  s.woken.notify_one();
}

void BackgroundSink::set_pattern(const std::string& pattern) {
  set_formatter(std::make_unique<spdlog::pattern_formatter>(pattern));
}

// Goes through the backlog, in order with the lines, so that setting a
// format never waits for the writer either.
void BackgroundSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter) {
  std::lock_guard lock(_state->mutex);
  _state->backlog.push_back({{}, 0, std::move(formatter), nullptr});
  _state->woken.notify_one();
}

bool BackgroundSink::drain(std::chrono::milliseconds limit) {
  std::unique_lock lock(_state->mutex);
  return _state->written.wait_for(lock, limit, [this] {
    return _state->writer_done || (_state->backlog.empty() && !_state->writing);
  });
}

std::uint64_t BackgroundSink::dropped() const {
  std::lock_guard lock(_state->mutex);
  return _state->dropped_total;
}

void log_given(spdlog::logger& log, spdlog::level::level_enum level, std::string text) {
  if (!log.should_log(level)) return;
  const auto given = std::make_shared<const std::string>(std::move(text));
  struct Handing {
    explicit Handing(const std::shared_ptr<const std::string>& given) { t_given = &given; }
    ~Handing() { t_given = nullptr; }
  } handing(given);
  log.log(level, std::string_view(*given));
}

}  // namespace corvane
