#include "vlc/http_get.h"

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/detail/base64.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <cstdint>

#include "loop/asio.h"
#include "vlc/host_addresses.h"

namespace corvane {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using boost::system::error_code;

// Stream operations awaited with this hand back their error code as the first tuple element
// instead of throwing, so each stage can choose its own phrase.
constexpr auto checked = asio::as_tuple(asio::use_awaitable);

// VLC's replies are a few kilobytes; anything near these is no answer of
// VLC's, and reading on would only fill memory.
constexpr std::uint64_t MAX_REPLY_BODY = 8 * 1024 * 1024;
constexpr std::uint32_t MAX_REPLY_HEADER = 64 * 1024;

// Why a reply could not be read, for the request's failure line.
std::string read_failure(const error_code& error, const RequestLimits& limits) {
  if (error == beast::error::timeout) {
    return "no complete reply within " + format_seconds(limits.total);
  }
  if (error == http::error::body_limit) return "the reply is larger than 8 MiB";
  if (error == http::error::header_limit) return "the reply's header is larger than 64 KiB";
  return "the connection ended before a complete reply";
}

// 1xx replies (100 Continue, 102 Processing, 103 Early Hints) only announce
// the final one, which follows on the same connection.
bool is_interim(const http::response<http::string_body>& response) {
  const unsigned status = response.result_int();
  return status >= 100 && status < 200 && status != 101;
}

// "host" and "port" of "http://host:port"; a host in brackets loses them.
struct Address {
  std::string host;
  std::string port;
};

Address split(const std::string& base_url) {
  std::string rest =
      base_url.substr(base_url.find("://") == std::string::npos ? 0 : base_url.find("://") + 3);
  Address address;
  // The last colon counts: "[::1]:8080" gives "[::1]" and "8080", and the colons in the brackets
  // stay with the host.
  const auto colon = rest.rfind(':');
  if (colon == std::string::npos) {
    address.host = rest;
    address.port = "80";
  } else {
    address.host = rest.substr(0, colon);
    address.port = rest.substr(colon + 1);
  }
  // The size is tested first because front() and back() need a non-empty host, which ":80" does
  // not give.
  if (address.host.size() >= 2 && address.host.front() == '[' && address.host.back() == ']') {
    address.host = address.host.substr(1, address.host.size() - 2);
  }
  return address;
}

std::string basic_credentials(const std::string& password) {
  const std::string plain = ":" + password;
  // encode() does not check the room it writes to, so the string gets its full size beforehand:
  // ":pw" has 3 bytes and needs 4 characters.
  std::string encoded(beast::detail::base64::encoded_size(plain.size()), '\0');
  encoded.resize(beast::detail::base64::encode(encoded.data(), plain.data(), plain.size()));
  return "Basic " + encoded;
}

// Moves the body out of `response`, so the caller must be done with it.
VLCReply to_reply(http::response<http::string_body>& response) {
  VLCReply reply;
  reply.status = static_cast<int>(response.result_int());
  for (const auto& field : response) {
    reply.headers.emplace(std::string(field.name_string()), std::string(field.value()));
  }
  reply.body = std::move(response.body());
  return reply;
}

}  // namespace

std::string format_seconds(std::chrono::milliseconds d) {
  const double seconds = static_cast<double>(d.count()) / 1000.0;
  return fmt::format("{:g} {}", seconds, seconds == 1.0 ? "second" : "seconds");
}

asio::awaitable<HttpOutcome> http_get(std::string base_url, std::string target,
                                      std::optional<std::string> password, RequestLimits limits) {
  const auto start = std::chrono::steady_clock::now();
  const Address address = split(base_url);
  HttpOutcome outcome;
  HostAddressBook& book = HostAddressBook::shared();
  const HostLookup found = co_await book.addresses(address.host, address.port);
  if (!found.endpoints) {
    outcome.failure = found.failure;
    co_return outcome;
  }

  beast::tcp_stream stream(co_await asio::this_coro::executor);
  stream.expires_after(limits.connect);
  auto [connect_error, endpoint] = co_await stream.async_connect(*found.endpoints, checked);
  if (connect_error) {
    // The host may have moved: its name is looked up again next time.
    book.forget(address.host, address.port);
    outcome.failure = connect_error == beast::error::timeout
                          ? "no connection within " + format_seconds(limits.connect)
                          : "no connection could be made";
    co_return outcome;
  }

  // One deadline for sending and receiving together, so that a server that
  // sends a byte now and then still cannot hold the request longer.
  stream.expires_at(start + limits.total);
  http::request<http::empty_body> request{http::verb::get, target, 11};
  request.set(http::field::host, address.host + ":" + address.port);
  request.set(http::field::connection, "close");
  // Set even for an empty password: that is still a credential to VLC.
  if (password) request.set(http::field::authorization, basic_credentials(*password));
  auto [write_error, written] = co_await http::async_write(stream, request, checked);
  if (write_error) {
    outcome.failure = write_error == beast::error::timeout
                          ? "no complete reply within " + format_seconds(limits.total)
                          : "the request could not be sent";
    co_return outcome;
  }

  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  do {
    http::response_parser<http::string_body> parser;
    parser.body_limit(MAX_REPLY_BODY);
    parser.header_limit(MAX_REPLY_HEADER);
    auto [read_error, read] = co_await http::async_read(stream, buffer, parser, checked);
    if (read_error) {
      outcome.failure = read_failure(read_error, limits);
      co_return outcome;
    }
    response = parser.release();
  } while (is_interim(response));
  error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  outcome.reply = to_reply(response);
  co_return outcome;
}

}  // namespace corvane
