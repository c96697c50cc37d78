#ifndef CORVANE_VLC_HOST_ADDRESSES_H_
#define CORVANE_VLC_HOST_ADDRESSES_H_

#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "loop/asio.h"

namespace corvane {

// The addresses of a host, or why there are none.
struct HostLookup {
  std::optional<asio::ip::tcp::resolver::results_type> endpoints;
  // "the address could not be resolved (<reason>)" when there are none.
  std::string failure;
};

// Host names to addresses, each name looked up once and its addresses kept
// until forget() (after a connection to them failed), so a run asks the
// name server at start-up and again only when the host may have moved.
//
// A lookup blocks in the system's resolver for as long as the name server
// makes it (seconds when it does not answer), so it runs on a thread of its
// own that nothing ever waits for: when the awaiting coroutine is destroyed
// or the event loop is closed meanwhile, the lookup's result is dropped as
// it ends. A stop therefore never waits for a name server. Safe to use from
// several event loops.
class HostAddressBook {
 public:
  // Looks `host` up for `port`, blocking. Runs on the lookup's thread, so
  // it may only touch what it owns.
  using LookUp = std::function<HostLookup(const std::string& host, const std::string& port)>;

  // `look_up` defaults to the system's resolver (getaddrinfo).
  explicit HostAddressBook(LookUp look_up = {});

  // The addresses of `host` at `port`: an address written as digits as it
  // stands, else the kept addresses of the name or a new lookup. Never
  // throws for a failed lookup; a cancelled wait gives the failure
  // "the address could not be resolved (Operation canceled)".
  asio::awaitable<HostLookup> addresses(std::string host, std::string port);

  // Drops the kept addresses of `host` at `port`: the next request looks
  // the name up again.
  void forget(const std::string& host, const std::string& port);

  // The book the requests to VLC use.
  static HostAddressBook& shared();

 private:
  asio::awaitable<HostLookup> look_up_apart(std::string host, std::string port);

  std::shared_ptr<const LookUp> _look_up;
  std::mutex _mutex;
  std::map<std::pair<std::string, std::string>, asio::ip::tcp::resolver::results_type> _known;
};

// The system's resolver, blocking: getaddrinfo through Asio, so the reasons
// of a failure read as Asio words them.
HostLookup look_up_host(const std::string& host, const std::string& port);

}  // namespace corvane

#endif  // CORVANE_VLC_HOST_ADDRESSES_H_
