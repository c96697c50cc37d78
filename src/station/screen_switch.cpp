/*
 * Switches the screen by commands as playback stops and resumes. Changes of `_idle` are announced
 * through `_activity`, which wakes run() to start or abandon the off delay. before_item() and
 * run() both switch through switch_to(), which keeps their commands from overlapping.
 */
#include "station/screen_switch.h"

#include <fmt/format.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "log/escape.h"
#include "log/log.h"

namespace corvane {

namespace {

using namespace asio::experimental::awaitable_operators;

std::string command_text(const std::vector<std::string>& command) {
  return escape_control(fmt::format("{}", fmt::join(command, " ")));
}

}  // namespace

ScreenSwitch::ScreenSwitch(asio::any_io_executor executor, ScreenSettings settings,
                           CommandRunner& commands, Timers& timers)
    : _settings(std::move(settings)),
      _commands(commands),
      _timers(timers),
      _activity(executor),
      _switched(executor) {}

asio::awaitable<void> ScreenSwitch::before_item() {
  if (_idle) {
    _idle = false;
    _activity.put_nowait(true);
  }
  if (_state == State::ON) co_return;
  co_await switch_to(State::ON);
}

void ScreenSwitch::nothing_to_play() {
  if (_idle) return;
  _idle = true;
  _activity.put_nowait(true);
}

asio::awaitable<void> ScreenSwitch::run() {
  for (;;) {
    co_await _activity.wait();
    _activity.clear();
    if (!_idle || _state == State::OFF || _settings.off_command.empty()) continue;
    // Whichever comes first ends the wait. The value in `_activity` stays queued, so after a
    // change the loop's next wait returns at once.
    co_await (_timers.wait(_settings.off_after) || _activity.wait());
    // A change in between starts the count again, from the top.
    if (!_activity.empty() || !_idle) continue;
    co_await switch_to(State::OFF);
  }
}

asio::awaitable<void> ScreenSwitch::switch_to(State state) {
  // A command that ended with nobody waiting leaves its value in `_switched`, so a wait can return
  // early; the loop therefore tests `_switching` again.
  while (_switching) {
    co_await _switched.wait();
    _switched.clear();
  }
  if (_state == state) co_return;
  const bool on = state == State::ON;
  const std::vector<std::string>& command = on ? _settings.on_command : _settings.off_command;
  // Set before the command runs: an item that comes during the off command then sees OFF and
  // queues for the on command, instead of playing on a screen about to go dark.
  _state = state;
  if (command.empty()) co_return;
  _switching = true;
  const std::string reason = co_await _commands.run(command, COMMAND_LIMIT);
  _switching = false;
  _switched.put_nowait(true);
  if (!reason.empty()) {
    logger().warn(fmt::format("Cannot switch the screen {} with {}: {}.", on ? "on" : "off",
                              command_text(command), reason));
  }
}

}  // namespace corvane
