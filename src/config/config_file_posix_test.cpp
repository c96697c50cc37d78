// The settings file's kind, with what only POSIX systems make: devices and
// named pipes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "config/config_file.h"
#include "testing/error_message.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

// load_yaml_file(path)'s message, waited for at most ten seconds: a read
// that blocks fails the test instead of holding it.
std::string message_within_a_while(const std::string& path) {
  auto refusal = std::async(std::launch::async, [path] {
    return testing::error_message<Error>([&] { load_yaml_file(path); });
  });
  if (refusal.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return refusal.get();
  // Set a reader that waits on a pipe free with an end of file.
  const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) ::close(writer);
  refusal.wait();
  return "<still reading " + path + " after ten seconds>";
}

TEST(LoadPosixTest, RefusesWhatIsNoRegularFileWithoutReadingIt) {
  testing::TempFolder t;
  const std::string pipe = t / "corvane.yaml";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {"/dev/zero",
       "Cannot read the configuration file /dev/zero: it is a character device, not a regular "
       "file."},
      {pipe,
       "Cannot read the configuration file " + pipe + ": it is a named pipe, not a regular file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(message_within_a_while(c.path), c.message);
  }
}

}  // namespace
}  // namespace corvane
