#ifndef CORVANE_TESTING_REAL_VLC_H_
#define CORVANE_TESTING_REAL_VLC_H_

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <string>

#include "config/vlc_settings.h"
#include "loop/asio.h"
#include "testing/environment.h"
#include "testing/processes.h"
#include "testing/temp_folder.h"
#include "vlc/launcher.h"

namespace corvane::testing {

// The program a real VLC is run from; tests against it skip without it.
inline constexpr const char* VLC_PROGRAM = "/usr/bin/vlc";

// A fixture for tests against the real VLC, started through
// scripts/vlc-wrapper.sh with the headless options of the example
// settings, at an unused port of the loopback address. SetUp skips the
// test where VLC_PROGRAM is missing; a derived SetUp calls it first and
// returns when IsSkipped(). Whatever launch() started is stopped when the
// fixture dies, unless the test released `stopper`.
class RealVLCFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  // Launches VLC with `launcher` on `context` and hands the child to
  // `stopper`. Fails the test fatally when a VLC already answered at the
  // port (nothing was started then); rethrows the launch's failure.
  void launch(VLCLauncher& launcher);

  // Makes the folder `name` inside `media` (its parent must exist),
  // readable and searchable by VLC's user, and returns its path.
  std::filesystem::path folder(const std::filesystem::path& name) const;
  // Copies the test medium `fixture` to `to` (replacing it), readable by
  // VLC's user.
  void copy(const std::string& fixture, const std::filesystem::path& to) const;
  // Lets everyone read the file `path`, as VLC's user must.
  static void make_readable(const std::filesystem::path& path);

  asio::io_context context;
  TempFolder media;
  // The wrapper makes VLC's home folder under TMPDIR: here, so that it goes
  // away with the test's folder.
  ScopedEnv tmpdir{"TMPDIR", media.path().string()};
  VlcSettings group = settings();
  ProcessStopper stopper;

 private:
  static VlcSettings settings();
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_REAL_VLC_H_
