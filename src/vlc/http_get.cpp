#include "vlc/http_get.h"

#include <fmt/format.h>
#include <httplib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace corvane {

namespace {

// State shared between the caller and the thread that runs the request. It
// is reference-counted because the caller may leave before the thread
// ends (see http_get).
struct Exchange {
  explicit Exchange(const std::string& base_url) : client(base_url) {}

  httplib::Client client;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::optional<httplib::Result> result;
};

std::string describe(httplib::Error error, std::chrono::milliseconds elapsed,
                     const RequestLimits& limits) {
  switch (error) {
    case httplib::Error::Connection:
      return "no connection could be made";
    case httplib::Error::ConnectionTimeout:
      return "no connection within " + format_seconds(limits.connect);
    case httplib::Error::Read:
      return elapsed >= limits.total ? "no complete reply within " + format_seconds(limits.total)
                                     : "the connection ended before a complete reply";
    case httplib::Error::Write:
      return "the request could not be sent";
    default:
      return "the request failed (" + httplib::to_string(error) + ")";
  }
}

VLCReply to_reply(const httplib::Response& response) {
  VLCReply reply;
  reply.status = response.status;
  reply.body = response.body;
  for (const auto& [name, value] : response.headers) reply.headers.emplace(name, value);
  return reply;
}

}  // namespace

std::string format_seconds(std::chrono::milliseconds d) {
  const double seconds = static_cast<double>(d.count()) / 1000.0;
  return fmt::format("{:g} {}", seconds, seconds == 1.0 ? "second" : "seconds");
}

HttpOutcome http_get(const std::string& base_url, const std::string& target,
                     const std::optional<std::string>& password, const RequestLimits& limits) {
  auto exchange = std::make_shared<Exchange>(base_url);
  auto& client = exchange->client;
  // The target was encoded by the caller and must go out byte for byte.
  client.set_url_encode(false);
  client.set_keep_alive(false);
  client.set_connection_timeout(limits.connect);
  client.set_read_timeout(limits.total);
  client.set_write_timeout(limits.total);
  httplib::Headers headers;
  // Set by hand: httplib leaves the header out when both user name and
  // password are empty, and an empty password is still a credential.
  if (password) headers.insert(httplib::make_basic_authentication_header("", *password));

  // httplib's read limit holds for each single read, so a server that
  // sends a byte now and then could hold the request for ever. The request
  // therefore runs on its own thread and is stopped at the overall limit.
  const auto start = std::chrono::steady_clock::now();
  std::thread worker([exchange, target, headers] {
    auto result = exchange->client.Get(target, headers);
    std::lock_guard<std::mutex> lock(exchange->mutex);
    exchange->result.emplace(std::move(result));
    exchange->done = true;
    exchange->finished.notify_all();
  });

  std::unique_lock<std::mutex> lock(exchange->mutex);
  bool late =
      !exchange->finished.wait_until(lock, start + limits.total, [&] { return exchange->done; });
  if (late) {
    // stop() shuts the socket down, which ends a waiting read at once. A
    // thread still resolving the host name cannot be interrupted; it is
    // left to finish on its own and only touches the shared state.
    lock.unlock();
    client.stop();
    lock.lock();
    exchange->finished.wait_for(lock, std::chrono::milliseconds(200),
                                [&] { return exchange->done; });
  }
  const bool done = exchange->done;
  lock.unlock();
  if (done) {
    worker.join();
  } else {
    worker.detach();
  }

  HttpOutcome outcome;
  if (!done || late) {
    outcome.failure = "no complete reply within " + format_seconds(limits.total);
  } else if (*exchange->result) {
    outcome.reply = to_reply(**exchange->result);
  } else {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    outcome.failure = describe(exchange->result->error(), elapsed, limits);
  }
  return outcome;
}

}  // namespace corvane
