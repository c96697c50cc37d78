/*
 * Checks that a password given from outside beats the one in the settings, and that an absent or
 * empty one changes nothing. Most of the work goes through with_password with a plain argument,
 * which needs no change to the environment; one test sets the real variable.
 */
#include "config/password_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "config/config.h"
#include "defaults/defaults.h"
#include "testing/environment.h"
#include "yaml/yaml.h"

namespace corvane {
namespace {

Config read(const std::string& yaml, const char* password) {
  return read_config(with_password(
      merge_config(parse_yaml(yaml), defaults_table(false, Platform::OTHER)), password));
}

TEST(PasswordFromEnvironment, ReplacesTheSettingWhenSetAndNotEmpty) {
  const struct {
    const char* yaml;
    const char* password;
    std::string expected;
  } cases[] = {
      {"sources: []\nvlc: {password: from-file}\n", "s3cr:et #x", "s3cr:et #x"},
      {"sources: []\n", "from-env", "from-env"},
      // Taken as a text, never as a number or a yes/no word.
      {"sources: []\n", "0017", "0017"},
      {"sources: []\n", "yes", "yes"},
      {"sources: []\nvlc: {password: from-file}\n", "", "from-file"},
      {"sources: []\nvlc: {password: from-file}\n", nullptr, "from-file"},
      {"sources: []\n", nullptr, "playcrane"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.yaml) + " / " + (c.password ? c.password : "(unset)"));
    EXPECT_EQ(read(c.yaml, c.password).vlc.password, c.expected);
  }
}

TEST(PasswordFromEnvironment, LeavesAVlcThatIsNoMappingToTheChecks) {
  // Stops at the merged value, as read_config is not needed to see that the 12 was left alone.
  const MergedConfig merged = with_password(
      merge_config(parse_yaml("vlc: 12\n"), defaults_table(false, Platform::OTHER)), "pw");
  EXPECT_EQ(merged.VLC, Value(12));
}

TEST(PasswordFromEnvironment, ReadsTheVariableOfThisProcess) {
  // The lambda ends the scope of the variable before the settings are read, so the password must
  // already have been copied into them.
  const MergedConfig merged = [] {
    testing::ScopedEnv password(PASSWORD_ENV_VAR, "kept apart");
    return with_password_from_environment(
        merge_config(parse_yaml("sources: []\n"), defaults_table(false, Platform::OTHER)));
  }();
  EXPECT_EQ(read_config(merged).vlc.password, "kept apart");
}

}  // namespace
}  // namespace corvane
