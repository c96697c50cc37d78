#ifndef CORVANE_EVENTS_RUN_EVENTS_H_
#define CORVANE_EVENTS_RUN_EVENTS_H_

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "loop/asio.h"

namespace corvane {

// Why the playlists were built.
enum class RebuildReason { START, TIMETABLE, CHANGE, CLOCK_STEP };

// Why a file of a source folder was not played.
enum class SkipReason {
  DATE,      // its name carries another day's date
  MISSING,   // it was gone when its turn came
  BAD_NAME,  // the date pattern matched its name, which gives no date
};

// One build of the playlists.
struct PlaylistsBuilt {
  RebuildReason reason = RebuildReason::START;
  // The items of each playlist after the build, by its name.
  std::map<std::string, std::size_t> sizes;
  // The files that this build left out for another day's date in their
  // name, and for a name that gives no date.
  std::uint64_t skipped_for_date = 0;
  std::uint64_t skipped_for_bad_name = 0;
};

// An item that started to play.
struct ItemStarted {
  std::string path;
  double seconds = 0;    // its play time
  std::string playlist;  // "PRIMARY", "SPECIAL" or "ADS"
  // The time of day of the next daily rebuild.
  std::chrono::minutes next_rebuild{0};
};

// A pass of the player loop that began: an item handed to the player (or,
// when it follows itself, left playing) for one showing.
struct PassStarted {
  std::string path;
  std::string playlist;  // "PRIMARY", "SPECIAL" or "ADS"
  std::string source;    // the path of its source entry, as the settings give it
};

// How a pass ended.
enum class PassEnd {
  DONE,      // its play time ran out
  REPLACED,  // a rebuilt playlist took over before then
  STOPPED,   // the run was asked to stop
  FAILED,    // the run ended at a failure
};

// What a run reports as it goes, to whatever keeps track of it (the metrics
// file, the service manager). Every report is made on the event loop's
// thread and must return at once without failing; the run does not wait
// for a sink. The defaults do nothing.
class RunEvents {
 public:
  virtual ~RunEvents() = default;

  virtual void built(const PlaylistsBuilt&) {}
  virtual void item_started(const ItemStarted&) {}
  // The player waits for a rebuild with nothing to play.
  virtual void idle() {}
  // An item's file was gone when its turn came.
  virtual void file_missing() {}
  // A pass of the player loop began, and the pass that began last ended.
  // A pass that is still open when the run ends ends with it.
  virtual void pass_started(const PassStarted&) {}
  virtual void pass_ended(PassEnd) {}
  // VLC could not open the item of the pass that began last: the pass was
  // no showing, and ends without an end.
  virtual void pass_unplayed() {}
  // The run ends at a failure; stopping() follows.
  virtual void run_failed() {}
  // A request to VLC ended after `seconds`; `ok` when it had an answer with
  // a status below 400.
  virtual void vlc_request(double /*seconds*/, bool /*ok*/) {}
  // The wall clock was stepped; the playlists are built again next.
  virtual void clock_stepped() {}
  // The run is over, at a failure or a stop: the last report.
  virtual void stopping() {}

  // The sink's own duty while the run lasts (a periodic write, a
  // heartbeat), run as one of the run's tasks. Its failure ends the run.
  // The default returns at once.
  virtual asio::awaitable<void> run();
};

// Reports nothing: for a run that nothing watches.
class NullRunEvents final : public RunEvents {};

// Passes each report to every sink, in the order given. The sinks must
// outlive it.
class RunEventsFanOut final : public RunEvents {
 public:
  explicit RunEventsFanOut(std::vector<RunEvents*> sinks) : _sinks(std::move(sinks)) {}

  void built(const PlaylistsBuilt& build) override;
  void item_started(const ItemStarted& item) override;
  void idle() override;
  void file_missing() override;
  void pass_started(const PassStarted& pass) override;
  void pass_ended(PassEnd end) override;
  void pass_unplayed() override;
  void run_failed() override;
  void vlc_request(double seconds, bool ok) override;
  void clock_stepped() override;
  void stopping() override;
  // Runs every sink's duty at once; ends with the first failure, or when
  // all have returned.
  asio::awaitable<void> run() override;

 private:
  std::vector<RunEvents*> _sinks;
};

}  // namespace corvane

#endif  // CORVANE_EVENTS_RUN_EVENTS_H_
