#include "vlc/launcher.h"

#include <fmt/printf.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>

#include "errors/error.h"
#include "log/escape.h"
#include "log/log.h"
#include "loop/asio.h"
#include "vlc/errors.h"
#include "vlc/http_get.h"

namespace corvane {

namespace {

// glibc keeps the memory that each of VLC's decoder threads freed in a pool
// of that thread, so VLC's resident memory steps up with every item it
// opens (some 7 MiB an hour at one item a second). With blocks of 128 KiB
// and more mapped on their own, freed decoder buffers go back to the
// system and VLC stays flat. An administrator's own value is kept.
const ChildProcess::Environment VLC_ENVIRONMENT = {{"MALLOC_MMAP_THRESHOLD_", "131072"}};

}  // namespace

VLCLauncher::VLCLauncher(const VlcSettings& vlc, bool debug, LaunchDelays delays)
    : _config(vlc), _debug(debug), _base_url(vlc.base_url()), _delays(std::move(delays)) {}

asio::awaitable<void> VLCLauncher::_pause(std::chrono::milliseconds d) const {
  if (_delays.pause) {
    _delays.pause(d);
    co_return;
  }
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

asio::awaitable<bool> VLCLauncher::check_connection(int retries) {
  const RequestLimits limits{_delays.probe_limit, _delays.probe_limit};
  for (int left = retries; left >= 0; --left) {
    HttpOutcome outcome = co_await http_get(_base_url, "/", std::nullopt, limits);
    if (outcome.reply) {
      // VLC refuses a request without credentials, but its refusal page
      // names it, which is enough to know who answers.
      if (outcome.reply->body.find("VideoLAN") != std::string::npos) co_return true;
      continue;
    }
    if (left > 0) {
      const std::string reason = escape_control(outcome.failure + " (" + _base_url + "/)");
      general_log().warn(
          fmt::sprintf("Connection attempt failed because of: %s. Retry in 3 seconds.", reason));
      co_await _pause(_delays.retry_pause);
    }
  }
  throw VLCConnectionError();
}

std::vector<std::string> VLCLauncher::arguments() const {
  if (!_config.path) throw KeyError("The VLC settings (vlc) have no value for 'path'.");
  std::vector<std::string> args{*_config.path, "--extraintf",      _config.extraintf,
                                "--http-host", _config.host,       "--http-port",
                                _config.port,  "--http-password",  _config.password,
                                "--repeat",    "--image-duration", "-1"};
  args.insert(args.end(), _config.options.begin(), _config.options.end());
  if (_debug) {
    args.emplace_back("--log-verbose");
    args.emplace_back("3");
  }
  return args;
}

asio::awaitable<void> VLCLauncher::launch() {
  bool found = false;
  try {
    found = co_await check_connection(0);
  } catch (const VLCConnectionError&) {
    // Nothing answers yet: start VLC below.
  }
  if (found) {
    general_log().warn("Found existing VLC instance.");
    co_return;
  }

  const std::vector<std::string> args = arguments();
  general_log().info(
      fmt::sprintf("Launching VLC with HTTP server at %s.", escape_control(args.front())));
  auto executor = co_await asio::this_coro::executor;
  _process = std::make_unique<ChildProcess>(executor, args, _debug, VLC_ENVIRONMENT);
  co_await _pause(_delays.start_pause);
  co_await check_connection(3);
}

asio::awaitable<void> VLCLauncher::watch_exit() {
  if (!_process) co_return;
  co_await _process->wait();
  throw VLCExitError();
}

}  // namespace corvane
