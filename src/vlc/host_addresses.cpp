#include "vlc/host_addresses.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <charconv>
#include <thread>

namespace corvane {

namespace {

using asio::ip::tcp;
using boost::system::error_code;

std::string unresolved(const error_code& error) {
  return "the address could not be resolved (" + error.message() + ")";
}

// An address written as digits with a port written as digits: no lookup.
std::optional<tcp::resolver::results_type> literal(const std::string& host,
                                                   const std::string& port) {
  error_code error;
  const auto ip = asio::ip::make_address(host, error);
  unsigned short number = 0;
  const auto* end = port.data() + port.size();
  const auto [stop, parse] = std::from_chars(port.data(), end, number);
  if (error || parse != std::errc() || stop != end) return std::nullopt;
  return tcp::resolver::results_type::create(tcp::endpoint(ip, number), host, port);
}

// What a lookup's thread shares with the coroutine that waits for it. The
// thread touches only this, and posts to the loop only while `wake` is set
// (under `mutex`): the waiting coroutine clears it as it goes, and it goes
// at the latest when its loop is closed, before the loop's queue is.
struct Pending {
  std::mutex mutex;
  asio::any_io_executor executor;
  asio::steady_timer* wake = nullptr;
  std::optional<HostLookup> result;
};

}  // namespace

HostLookup look_up_host(const std::string& host, const std::string& port) {
  // A resolver of its own, used synchronously: getaddrinfo runs on the
  // calling thread, and no loop or thread outlives the call.
  asio::io_context own;
  tcp::resolver resolver(own);
  error_code error;
  auto results = resolver.resolve(host, port, error);
  if (error) return {std::nullopt, unresolved(error)};
  return {std::move(results), ""};
}

HostAddressBook::HostAddressBook(LookUp look_up)
    : _look_up(
          std::make_shared<const LookUp>(look_up ? std::move(look_up) : LookUp(&look_up_host))) {}

HostAddressBook& HostAddressBook::shared() {
  // Never destroyed: a request may still run while the process ends.
  static auto* book = new HostAddressBook();
  return *book;
}

asio::awaitable<HostLookup> HostAddressBook::addresses(std::string host, std::string port) {
  if (auto endpoints = literal(host, port)) co_return HostLookup{std::move(endpoints), ""};
  {
    std::lock_guard lock(_mutex);
    const auto known = _known.find({host, port});
    if (known != _known.end()) co_return HostLookup{known->second, ""};
  }
  HostLookup found = co_await look_up_apart(host, port);
  if (found.endpoints) {
    std::lock_guard lock(_mutex);
    _known.insert_or_assign({std::move(host), std::move(port)}, *found.endpoints);
  }
  co_return found;
}

void HostAddressBook::forget(const std::string& host, const std::string& port) {
  std::lock_guard lock(_mutex);
  _known.erase({host, port});
}

asio::awaitable<HostLookup> HostAddressBook::look_up_apart(std::string host, std::string port) {
  auto pending = std::make_shared<Pending>();
  pending->executor = co_await asio::this_coro::executor;
  asio::steady_timer wake(pending->executor, asio::steady_timer::time_point::max());
  pending->wake = &wake;
  // Runs however this coroutine ends: by the result, by a cancelled wait,
  // or destroyed with its loop.
  struct Leave {
    std::shared_ptr<Pending> pending;
    ~Leave() {
      std::lock_guard lock(pending->mutex);
      pending->wake = nullptr;
    }
  } leave{pending};

  std::thread([pending, look_up = _look_up, host, port] {
    HostLookup found = (*look_up)(host, port);
    std::lock_guard lock(pending->mutex);
    if (!pending->wake) return;
    pending->result = std::move(found);
    asio::post(pending->executor, [pending] {
      // On the loop's thread, like the coroutine: `wake` cannot go
      // between the test and the cancel.
      if (pending->wake) pending->wake->cancel();
    });
  }).detach();

  // Ends when the posted cancel wakes it, or when the wait is cancelled.
  co_await wake.async_wait(asio::as_tuple(asio::use_awaitable));
  std::lock_guard lock(pending->mutex);
  if (!pending->result)
    co_return HostLookup{std::nullopt, unresolved(asio::error::operation_aborted)};
  co_return std::move(*pending->result);
}

}  // namespace corvane
