/*
 * Diverts log lines into memory by swapping the sinks of the loggers that exist at construction
 * for one shared sink, and puts the old sinks and levels back at destruction. The readers work on
 * a copy taken under the sink's lock, so logging may go on meanwhile.
 */
#include "testing/log_capture.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "log/log.h"

namespace corvane::testing {

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<LogRecord> records() {
    std::lock_guard<std::mutex> lock(mutex_);
    return _records;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    _records.clear();
  }

 protected:
  // base_sink calls this with mutex_ already held, so it must not lock again. The message only
  // refers to text owned by the caller, so the strings are copied.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    _records.push_back(LogRecord{msg.level,
                                 std::string(msg.logger_name.data(), msg.logger_name.size()),
                                 std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}

 private:
  std::vector<LogRecord> _records;
};

struct LogCapture::Saved {
  std::shared_ptr<spdlog::logger> logger;
  std::vector<spdlog::sink_ptr> sinks;
  spdlog::level::level_enum level;
};

LogCapture::LogCapture(spdlog::level::level_enum level) : _sink(std::make_shared<Sink>()) {
  // Make sure the program logger and the scheduler's log exist, so their
  // lines are captured too.
  corvane::logger();
  corvane::component_log(corvane::SCHEDULER_LOG);
  // apply_all holds the registry's lock while it calls back, and
  // default_logger() takes that lock too: ask for it beforehand.
  const auto general = spdlog::default_logger();
  std::vector<std::shared_ptr<spdlog::logger>> all{general};
  spdlog::apply_all([&](std::shared_ptr<spdlog::logger> l) {
    // The general log may be in the registry too. Listed twice, it would be saved a second time
    // with the capturing sink in place, and the destructor would leave that sink on it.
    if (l != general) all.push_back(l);
  });
  for (auto& l : all) {
    _saved.push_back(Saved{l, l->sinks(), l->level()});
    l->sinks().assign(1, _sink);
    l->set_level(level);
  }
}

LogCapture::~LogCapture() {
  for (auto& saved : _saved) {
    saved.logger->sinks() = saved.sinks;
    saved.logger->set_level(saved.level);
  }
}

std::vector<LogRecord> LogCapture::records() const { return _sink->records(); }

std::vector<std::string> LogCapture::messages() const {
  std::vector<std::string> out;
  for (auto& r : _sink->records()) out.push_back(r.message);
  return out;
}

std::vector<std::string> LogCapture::messages(spdlog::level::level_enum level) const {
  std::vector<std::string> out;
  for (auto& r : _sink->records()) {
    if (r.level == level) out.push_back(r.message);
  }
  return out;
}

void LogCapture::clear() { _sink->clear(); }

}  // namespace corvane::testing
