#ifndef CORVANE_CONFIG_SCREEN_SETTINGS_H_
#define CORVANE_CONFIG_SCREEN_SETTINGS_H_

#include <chrono>
#include <string>
#include <vector>

namespace corvane {

// The `screen` group: the commands that switch the screen off while nothing
// plays and on again before the next item.
struct ScreenSettings {
  // Each the program and its arguments; empty: none.
  std::vector<std::string> off_command;
  std::vector<std::string> on_command;
  // How long nothing must have played before the screen goes off.
  std::chrono::seconds off_after{60};

  bool any() const { return !off_command.empty() || !on_command.empty(); }
};

}  // namespace corvane

#endif  // CORVANE_CONFIG_SCREEN_SETTINGS_H_
