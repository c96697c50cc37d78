#ifndef CORVANE_STATION_SCREEN_SWITCH_H_
#define CORVANE_STATION_SCREEN_SWITCH_H_

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "config/screen_settings.h"
#include "loop/asio.h"
#include "loop/queue.h"
#include "loop/timers.h"
#include "screen/screen_commands.h"
#include "station/player_hook.h"

namespace corvane {

// Switches the screen off when nothing has played for a while and on again
// before the next item, through the commands of `settings`:
//   - `off_command` runs once when the player loop has had nothing to play
//     for `off_after` (nothing_to_play, and no before_item since); again
//     only after the screen has been switched on;
//   - `on_command` runs in before_item when the screen is off or its state
//     unknown (at the start), and the item waits for it; then not again
//     until the screen has been switched off.
// One command runs at a time, each within COMMAND_LIMIT: an item that
// comes while the off command runs waits for it, then for the on command.
// A command that fails is one warning line, "Cannot switch the screen off
// with <command>: <reason>." (or "on"), and counts as done: the run goes
// on. The off delay runs in run(), the switch's duty, on `timers`; both
// `commands` and `timers` must outlive it.
class ScreenSwitch final : public PlayerHook {
 public:
  static constexpr std::chrono::seconds COMMAND_LIMIT{10};

  ScreenSwitch(asio::any_io_executor executor, ScreenSettings settings, CommandRunner& commands,
               Timers& timers = steady_timers());

  asio::awaitable<void> before_item() override;
  void nothing_to_play() override;

  // Waits for the off delays and runs the off command; never ends.
  asio::awaitable<void> run();

 private:
  enum class State { UNKNOWN, ON, OFF };

  asio::awaitable<void> switch_to(State state);

  const ScreenSettings _settings;
  CommandRunner& _commands;
  Timers& _timers;
  State _state = State::UNKNOWN;
  bool _idle = false;
  bool _switching = false;  // a command runs
  Queue<bool> _activity;    // put at every change of _idle
  Queue<bool> _switched;    // put when a command has ended
};

}  // namespace corvane

#endif  // CORVANE_STATION_SCREEN_SWITCH_H_
