/*
 * Helps tests that start real child processes: it finds the fake VLC, waits for the record it
 * writes, and watches or ends processes by id. Waiting is done by polling against a steady clock,
 * except in kill_while_watching, which uses a timer on the event loop under test.
 */
#include "testing/processes.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fstream>
#include <thread>

#include "testing/run_loop.h"
#include "vlc/errors.h"

namespace corvane::testing {

namespace fs = std::filesystem;

std::string fake_vlc_program() {
  return (fs::path(CORVANE_BINARY).parent_path() / "fake_vlc").string();
}

std::optional<nlohmann::json> read_fake_vlc_record(const fs::path& path,
                                                   std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Parsing begins as soon as the path exists, so the writer must put the file there complete;
  // parse throws on partial JSON.
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

bool process_running(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // A child that has ended but is not yet collected keeps its /proc entry with state Z. Counting
    // it as running would make stop() wait its full two seconds.
    if (line.rfind("State:", 0) == 0) return line.find('Z') == std::string::npos;
  }
  return false;
}

void ProcessStopper::stop() {
  // Zero or a negative id must not reach kill, which would signal a whole group of processes.
  if (_pid <= 0) return;
  const int pid = _pid;
  _pid = 0;
  ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (process_running(pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

ExitWatchOutcome kill_while_watching(asio::io_context& context, asio::awaitable<void> watch,
                                     int pid, int signal, std::chrono::milliseconds delay) {
  ExitWatchOutcome out;
  std::exception_ptr failure;
  asio::co_spawn(context, std::move(watch), [&](std::exception_ptr e) {
    failure = e;
    out.done = true;
  });
  // The closure is a temporary that lives until this statement ends, so the coroutine may use its
  // captures while the loop runs. The watch was spawned first and gets the delay to start waiting
  // before the signal goes.
  run_until_idle(context, [&]() -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(asio::use_awaitable);
    out.watching_before_kill = !out.done;
    ::kill(pid, signal);
  }());
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const VLCExitError& e) {
      out.message = e.what();
    } catch (const std::exception& e) {
      out.message = std::string("<other error: ") + e.what() + ">";
    }
  }
  return out;
}

}  // namespace corvane::testing
