#ifndef CORVANE_VLC_LAUNCHER_H_
#define CORVANE_VLC_LAUNCHER_H_

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/vlc_settings.h"
#include "loop/asio.h"
#include "vlc/process.h"

namespace corvane {

// The launcher's waits. Each is a timer wait on the event loop, so a stop
// asked for meanwhile ends it at once. Tests shorten or record them.
struct LaunchDelays {
  std::chrono::milliseconds retry_pause{3000};           // after a failed probe attempt
  std::chrono::milliseconds start_pause{1000};           // after starting VLC
  std::chrono::milliseconds probe_limit{5000};           // time limit of one probe attempt
  std::function<void(std::chrono::milliseconds)> pause;  // set: called instead of waiting
};

// Makes sure that VLC's web interface answers at the address of the VLC
// settings group: uses a VLC that already answers there, or starts one as
// a child process. Afterwards it can watch that child and report its end.
// It never stops the child.
class VLCLauncher {
 public:
  // `vlc` is the VLC settings group (`path` is used only when VLC must be
  // started). With `debug`, VLC's output stays on this program's console
  // and VLC logs verbosely. Sends nothing and starts nothing.
  explicit VLCLauncher(const VlcSettings& vlc, bool debug = false, LaunchDelays delays = {});

  const VlcSettings& config() const { return _config; }
  bool debug() const { return _debug; }
  // "http://host:port", the same address as the client's.
  const std::string& base_url() const { return _base_url; }
  // The child that launch started; nullptr before that, and for good when
  // an existing VLC was found.
  const ChildProcess* process() const { return _process.get(); }

  // Probes the address with a plain GET "/" (no credentials), up to
  // `retries` + 1 times. A reply whose body holds "VideoLAN" ends it with
  // true, whatever its status; a reply without it leads straight to the
  // next attempt. A transport failure before the last attempt logs a
  // warning and pauses 3 seconds. Throws VLCConnectionError when no
  // attempt is left (at once for a negative count).
  asio::awaitable<bool> check_connection(int retries = 0);

  // Uses a VLC that answers already ("Found existing VLC instance."), or
  // starts one with arguments() and waits until it answers. The started
  // VLC gets MALLOC_MMAP_THRESHOLD_=131072 in its environment unless this
  // process's environment sets that variable. Throws
  // VLCConnectionError when the started VLC does not answer (the child
  // keeps running), corvane::Error naming the path when it cannot be
  // started, KeyError when `path` is not set.
  asio::awaitable<void> launch();

  // Completes at once when no child was started; otherwise waits, without
  // holding the event loop, for the child to end and throws VLCExitError.
  asio::awaitable<void> watch_exit();

  // The command line that starts VLC: the program, the web interface's
  // settings, "--repeat", "--image-duration" "-1", the `options` entries,
  // and with debug "--log-verbose" "3".
  std::vector<std::string> arguments() const;

 private:
  asio::awaitable<void> _pause(std::chrono::milliseconds d) const;

  VlcSettings _config;
  bool _debug;
  std::string _base_url;
  std::unique_ptr<ChildProcess> _process;
  LaunchDelays _delays;
};

}  // namespace corvane

#endif  // CORVANE_VLC_LAUNCHER_H_
