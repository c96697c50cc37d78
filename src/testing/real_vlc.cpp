/*
 * Starts a real VLC for a test and prepares media it can read. The settings choose a free port and
 * the wrapper script, launch() runs the launcher on the fixture's loop and passes the child's pid
 * to `stopper`, and the file helpers open permissions to users other than the test's own.
 */
#include "testing/real_vlc.h"

#include "testing/fake_web_server.h"
#include "testing/run_loop.h"

namespace corvane::testing {

namespace fs = std::filesystem;

namespace {

constexpr fs::perms READABLE_FOLDER = fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec;
constexpr fs::perms READABLE_FILE =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

}  // namespace

void RealVLCFixture::SetUp() {
  if (!fs::exists(VLC_PROGRAM)) {
    GTEST_SKIP() << VLC_PROGRAM << " is missing: install vlc-bin and vlc-plugin-base to run "
                 << "the tests against a real VLC.";
  }
}

void RealVLCFixture::launch(VLCLauncher& launcher) {
  try {
    run_until_idle(context, launcher.launch());
  } catch (...) {
    // A launch can fail after its child has started, so the pid goes to `stopper` before the
    // failure travels on.
    if (launcher.process()) stopper.set(launcher.process()->pid());
    throw;
  }
  // A fatal assertion leaves only this function; the calling test goes on unless it checks for the
  // failure.
  ASSERT_NE(launcher.process(), nullptr) << "a VLC was already running at the test's port";
  stopper.set(launcher.process()->pid());
}

fs::path RealVLCFixture::folder(const fs::path& name) const {
  const fs::path made = media.path() / name;
  fs::create_directory(made);
  // Set explicitly, since the umask may have removed some of these permissions at creation.
  fs::permissions(made, READABLE_FOLDER);
  return made;
}

void RealVLCFixture::copy(const std::string& fixture, const fs::path& to) const {
  fs::copy_file(media.copy_media(fixture, fixture), to, fs::copy_options::overwrite_existing);
  make_readable(to);
}

void RealVLCFixture::make_readable(const fs::path& path) { fs::permissions(path, READABLE_FILE); }

VlcSettings RealVLCFixture::settings() {
  return {.host = "127.0.0.1",
          .port = std::to_string(unused_port()),
          .password = "corvanetest",
          .extraintf = "http,luaintf",
          // As the example settings give them.
          .options = {"-I", "dummy", "--vout", "dummy", "--aout", "dummy", "--no-dbus",
                      "--no-auto-preparse"},
          .path = (fs::path(CORVANE_REPO_DIR) / "scripts" / "vlc-wrapper.sh").string()};
}

}  // namespace corvane::testing
