#ifndef CORVANE_SERVICE_PLAY_LOG_H_
#define CORVANE_SERVICE_PLAY_LOG_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "clock/clock.h"
#include "events/run_events.h"

namespace corvane {

// The first line of every play log file, with its line end (CSV lines end
// in CR LF).
inline constexpr std::string_view PLAY_LOG_HEADER =
    "start,end,seconds,playlist,source,path,ended\r\n";

// One showing of an item.
struct PlayRow {
  std::chrono::system_clock::time_point start;
  std::chrono::system_clock::time_point end;
  double seconds = 0;  // from start to end by the steady clock
  std::string playlist;
  std::string source;
  std::string path;
  PassEnd ended = PassEnd::DONE;
};

// Instant `t` as `clock`'s local time with milliseconds and the offset from
// UTC: "2027-01-02T14:05:03.250+01:00".
std::string local_time_text(const Clock& clock, std::chrono::system_clock::time_point t);

// `row` as one line of CSV (RFC 4180: a field holding a comma, a quote or
// a line break is quoted, its quotes doubled), ending in CR LF; the seconds
// with three decimals, `ended` as "done", "replaced", "stopped" or "failed".
std::string play_log_line(const Clock& clock, const PlayRow& row);

// Where the lines of the play log go. append() must return at once.
class PlayLogWriter {
 public:
  virtual ~PlayLogWriter() = default;
  virtual void append(std::string line) = 0;
  // The run is over: the lines given so far are written, within a limit.
  virtual void finish() {}
};

// Writes the lines to the file `path` on a thread of its own, so that a
// slow or hung file system never holds the event loop: each line opens the
// file by name, appends to it in one write (after PLAY_LOG_HEADER when the
// file is empty or new) and closes it, so the file may be rotated at any
// moment. A line that cannot be written is counted (rows_lost) and
// dropped; the first of a streak of such lines logs one warning
// "Cannot write the play log <path>: <reason>; its rows are lost until it
// can be written again.", and the next line written after a streak logs
// "The play log <path> is written again.". At most MAX_WAITING lines wait;
// more are counted as lost.
class PlayLogFile final : public PlayLogWriter {
 public:
  static constexpr std::size_t MAX_WAITING = 10'000;

  explicit PlayLogFile(std::string path);
  ~PlayLogFile() override;
  PlayLogFile(const PlayLogFile&) = delete;
  PlayLogFile& operator=(const PlayLogFile&) = delete;

  // How long finish() waits: short enough that a stop still ends within a
  // second when the file system hangs.
  static constexpr std::chrono::milliseconds FINISH_LIMIT{500};

  void append(std::string line) override;
  // Waits up to `limit` for the waiting lines to be written; a thread held
  // by the file system after that is left to end by itself.
  void finish() override { finish_within(FINISH_LIMIT); }
  void finish_within(std::chrono::milliseconds limit);

  // The lines that could not be written so far; any thread may ask.
  std::uint64_t rows_lost() const;

 private:
  struct State;
  std::shared_ptr<State> _state;
};

// The play log of a run: a line for each pass of the player loop, given to
// `writer` when the pass ends (as it ends, or as the run stops or fails).
// Times come from `clock`. Both must outlive it.
class PlayLog final : public RunEvents {
 public:
  PlayLog(const Clock& clock, PlayLogWriter& writer) : _clock(clock), _writer(writer) {}

  void pass_started(const PassStarted& pass) override;
  void pass_ended(PassEnd end) override { close(end); }
  // Nothing was shown: no row.
  void pass_unplayed() override { _open.reset(); }
  void run_failed() override { close(PassEnd::FAILED); }
  void stopping() override;

 private:
  void close(PassEnd end);

  struct Open {
    PassStarted pass;
    std::chrono::system_clock::time_point start;
    std::chrono::steady_clock::time_point steady_start;
  };
  const Clock& _clock;
  PlayLogWriter& _writer;
  std::optional<Open> _open;
};

}  // namespace corvane

#endif  // CORVANE_SERVICE_PLAY_LOG_H_
