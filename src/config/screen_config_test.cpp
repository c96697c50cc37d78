// The top-level settings of the play log and the screen, read from YAML.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "defaults/defaults.h"
#include "errors/error.h"
#include "testing/error_message.h"
#include "yaml/yaml.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

Config read(const std::string& yaml) {
  return read_config(merge_config(parse_yaml("sources: [{path: /m}]\n" + yaml), defaults()));
}

TEST(ScreenConfigTest, ThePlayLogAndTheScreenAsGiven) {
  const Config none = read("debug: false\n");
  EXPECT_EQ(none.play_log, std::nullopt);
  EXPECT_FALSE(none.screen.any());
  EXPECT_EQ(none.screen.off_after, 60s);

  const Config given = read(
      "play_log: /var/log/corvane/plays.csv\n"
      "screen:\n"
      "  off_command: [cec-ctl, --to, '0', --standby]\n"
      "  on_command: [cec-ctl, --to, '0', --image-view-on]\n"
      "  off_after_seconds: 300\n");
  EXPECT_EQ(given.play_log, "/var/log/corvane/plays.csv");
  EXPECT_EQ(given.screen.off_command, (Strings{"cec-ctl", "--to", "0", "--standby"}));
  EXPECT_EQ(given.screen.on_command, (Strings{"cec-ctl", "--to", "0", "--image-view-on"}));
  EXPECT_EQ(given.screen.off_after, 300s);

  const Config only_off = read("screen: {off_command: [xset, dpms, force, 'off']}\n");
  EXPECT_EQ(only_off.screen.on_command, Strings{});
  EXPECT_EQ(only_off.screen.off_after, 60s);
}

TEST(ScreenConfigTest, AValueOfTheWrongKindIsOneLineNamingTheKeyAndTheValue) {
  struct Case {
    const char* yaml;
    const char* message;
  };
  const Case cases[] = {
      {"play_log: 12\n", "The setting play_log must be a file path, not: 12."},
      {"play_log: ''\n", "The setting play_log must be a file path, not: ''."},
      {"screen: off\n", "The setting screen must be a mapping, not: false."},
      {"screen: {off_command: 'xset dpms force off'}\n",
       "The setting screen.off_command must be a list of texts: the program and its arguments, "
       "not: 'xset dpms force off' (write an argument such as off or 1 in quotes)."},
      {"screen: {on_command: []}\n",
       "The setting screen.on_command must be a list of texts: the program and its arguments, "
       "not: [] (write an argument such as off or 1 in quotes)."},
      {"screen: {on_command: [vcgencmd, display_power, 1]}\n",
       "The setting screen.on_command must be a list of texts: the program and its arguments, "
       "not: ['vcgencmd', 'display_power', 1] (write an argument such as off or 1 in quotes)."},
      {"screen: {off_command: [xset, dpms, force, off]}\n",
       "The setting screen.off_command must be a list of texts: the program and its arguments, "
       "not: ['xset', 'dpms', 'force', false] (write an argument such as off or 1 in quotes)."},
      {"screen: {off_after_seconds: -1}\n",
       "The setting screen.off_after_seconds must be a whole number of seconds from 0 to 86400, "
       "not: -1."},
      {"screen: {off_after_seconds: 1.5}\n",
       "The setting screen.off_after_seconds must be a whole number of seconds from 0 to 86400, "
       "not: 1.5."},
      {"screen: {off_after_seconds: 86401}\n",
       "The setting screen.off_after_seconds must be a whole number of seconds from 0 to 86400, "
       "not: 86401."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(testing::error_message<ValueError>([&] { read(c.yaml); }), c.message);
  }
}

}  // namespace
}  // namespace corvane
