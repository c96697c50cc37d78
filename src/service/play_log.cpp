/*
 * Turns each pass of the player loop into a CSV row and writes it without holding the event loop.
 * PlayLog keeps at most one open pass; closing it formats the row and gives it to the writer.
 * PlayLogFile queues the line for a detached thread, which appends the lines one by one in order.
 * Queue and flags sit in a State that object and thread share, under its mutex except where a
 * field is atomic or used by the thread alone.
 */
#include "service/play_log.h"

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "files/append_file.h"
#include "log/escape.h"
#include "log/log.h"
#include "playlist/day_rules.h"

namespace corvane {

namespace {

using namespace std::chrono;

const char* ended_text(PassEnd end) {
  switch (end) {
    case PassEnd::REPLACED:
      return "replaced";
    case PassEnd::STOPPED:
      return "stopped";
    case PassEnd::FAILED:
      return "failed";
    // Leaves the switch for the return below, so a value without a case of its own also reads
    // "done".
    case PassEnd::DONE:
      break;
  }
  return "done";
}

void append_field(std::string& line, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    line += field;
    return;
  }
  // For example, say "hi" becomes "say ""hi""".
  line += '"';
  for (const char c : field) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

}  // namespace

std::string local_time_text(const Clock& clock, system_clock::time_point t) {
  const LocalTime local = clock.to_local(t);
  // The local date and time read as if they were UTC, so that subtracting the real instant leaves
  // the offset: 14:05 local less 13:05 UTC is 60 minutes, "+01:00".
  const auto local_instant = sys_days(local.date) + local.time_of_day;
  const auto offset = round<minutes>(local_instant - time_point_cast<microseconds>(t)).count();
  const auto ms = duration_cast<milliseconds>(local.time_of_day).count();
  // The sign is written separately; -570 minutes must give "-09:30", and dividing the negative
  // number would put a minus in both parts.
  const auto offset_abs = std::abs(offset);
  return fmt::format("{}T{:02}:{:02}:{:02}.{:03}{}{:02}:{:02}", date_text(local.date),
                     ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000,
                     offset < 0 ? '-' : '+', offset_abs / 60, offset_abs % 60);
}

std::string play_log_line(const Clock& clock, const PlayRow& row) {
  std::string line = local_time_text(clock, row.start);
  line += ',';
  line += local_time_text(clock, row.end);
  line += fmt::format(",{:.3f},", row.seconds < 0 ? 0.0 : row.seconds);
  append_field(line, row.playlist);
  line += ',';
  append_field(line, row.source);
  line += ',';
  append_field(line, row.path);
  line += ',';
  line += ended_text(row.ended);
  line += "\r\n";
  return line;
}

// Shared by the object and its thread, so that a thread left behind by
// finish_within never touches what is gone.
struct PlayLogFile::State {
  // Set before the thread starts and not changed after, so write() reads it without the lock.
  std::string path;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> waiting;
  bool writing = false;  // a line has been taken and is being written
  bool finished = false;
  bool failing = false;  // since the last line that could not be written
  // Atomic because append() counts under the mutex, write() without it, and rows_lost() reads from
  // any thread.
  std::atomic<std::uint64_t> lost{0};

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return finished || !waiting.empty(); });
      // Awake with an empty queue means finished; lines still waiting at the finish are written
      // first.
      if (waiting.empty()) return;
      std::string line = std::move(waiting.front());
      waiting.pop_front();
      // Set under the same lock as the removal, so finish_within cannot find the queue empty while
      // a line is in hand and still unwritten.
      writing = true;
      // The write may hang, and append() needs the mutex meanwhile.
      lock.unlock();
      write(line);
      lock.lock();
      writing = false;
      changed.notify_all();
    }
  }

  void write(const std::string& line) {
    // An empty cause means the line was written.
    const std::string cause = append_to_file(path, PLAY_LOG_HEADER, line);
    if (cause.empty()) {
      if (failing) {
        general_log().info(fmt::format("The play log {} is written again.", escape_control(path)));
      }
      failing = false;
      return;
    }
    ++lost;
    if (failing) return;
    failing = true;
    general_log().warn(
        fmt::format("Cannot write the play log {}: {}; its rows are lost until it can be "
                    "written again.",
                    escape_control(path), cause));
  }
};

PlayLogFile::PlayLogFile(std::string path) : _state(std::make_shared<State>()) {
  _state->path = std::move(path);
  // The thread holds its own share of the state, which therefore outlives this object when a write
  // hangs.
  std::thread([state = _state] { state->run(); }).detach();
}

// Does not wait, but sets `finished`, without which the thread would wait for lines for ever.
PlayLogFile::~PlayLogFile() { finish_within(milliseconds(0)); }

void PlayLogFile::append(std::string line) {
  {
    const std::lock_guard lock(_state->mutex);
    // The line being written has left the queue and does not count towards the limit.
    if (_state->finished || _state->waiting.size() >= MAX_WAITING) {
      ++_state->lost;
      return;
    }
    _state->waiting.push_back(std::move(line));
  }
  _state->changed.notify_all();
}

void PlayLogFile::finish_within(milliseconds limit) {
  std::unique_lock lock(_state->mutex);
  _state->finished = true;
  _state->changed.notify_all();
  // The result is not needed: after the limit the thread keeps its lines and goes on alone.
  _state->changed.wait_for(lock, limit,
                           [&] { return _state->waiting.empty() && !_state->writing; });
}

std::uint64_t PlayLogFile::rows_lost() const { return _state->lost; }

void PlayLog::pass_started(const PassStarted& pass) {
  // Writes a row only if the previous pass was never reported as ended.
  close(PassEnd::DONE);
  _open = Open{pass, _clock.now(), _clock.steady_now()};
}

void PlayLog::stopping() {
  // Before finish(), as the file writer drops lines given after it.
  close(PassEnd::STOPPED);
  _writer.finish();
}

void PlayLog::close(PassEnd end) {
  if (!_open) return;
  const PlayRow row{.start = _open->start,
                    .end = _clock.now(),
                    .seconds = duration<double>(_clock.steady_now() - _open->steady_start).count(),
                    .playlist = std::move(_open->pass.playlist),
                    .source = std::move(_open->pass.source),
                    .path = std::move(_open->pass.path),
                    .ended = end};
  // From here a second close does nothing: a failure followed by the stop gives one row, "failed".
  _open.reset();
  _writer.append(play_log_line(_clock, row));
}

}  // namespace corvane
