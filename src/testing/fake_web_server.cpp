/*
 * Runs HTTP and raw TCP servers in the test process, from well-behaved to slow or silent.
 * FakeWebServer leaves the listening to httplib, records a request under its mutex and then asks
 * the responder for the reply. The other servers share Listening, which gives each a port of its
 * own; two of them serve one connection at a time on a thread that the destructor stops through a
 * flag and then joins.
 */
#include "testing/fake_web_server.h"

#include <httplib.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <cctype>
#include <stdexcept>

#include "loop/asio.h"

namespace corvane::testing {

namespace {

using asio::ip::tcp;

// A TCP socket listening on 127.0.0.1 at a port the system picks.
struct Listening {
  // Declared before `acceptor`, which is built on it and must be destroyed first.
  asio::io_context context;
  tcp::acceptor acceptor{context, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};

  int port() const { return acceptor.local_endpoint().port(); }
};

bool same_letters(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values, which a plain char can hold, hence the casts.
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

}  // namespace

// Scans instead of using find(), since the multimap orders names case-sensitively: a lookup of
// "host" would miss "Host".
std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (same_letters(key, name)) return value;
  }
  return "";
}

struct FakeWebServer::Server {
  httplib::Server http;
};

FakeWebServer::FakeWebServer(Responder respond)
    : FakeWebServer(std::move(respond), "127.0.0.1", 0) {}

FakeWebServer::FakeWebServer(Responder respond, const std::string& host, int port)
    : _server(std::make_unique<Server>()), _respond(std::move(respond)) {
  _server->http.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest recorded{req.method, req.target, req.path, {}, req.remote_port};
    for (const auto& [name, value] : req.headers) recorded.headers.emplace(name, value);
    {
      // The lock ends before the responder runs, so a slow responder does not hold up other
      // requests, and it may call requests() itself.
      std::lock_guard<std::mutex> lock(_mutex);
      _requests.push_back(recorded);
    }
    const FakeReply reply = _respond(recorded);
    res.status = reply.status;
    res.set_content(reply.body, reply.content_type.c_str());
  });
  if (port == 0) {
    _port = _server->http.bind_to_any_port(host);
  } else if (_server->http.bind_to_port(host, port)) {
    _port = port;
  }
  // bind_to_any_port gives -1 on failure and a refused fixed port leaves _port at 0, so one test
  // covers both.
  if (_port <= 0) throw std::runtime_error("FakeWebServer: cannot bind " + host);
  // The constructor returns only once the server runs, so that a destructor called right away
  // finds a running server to stop and join() can end.
  _thread = std::thread([this] { _server->http.listen_after_bind(); });
  while (!_server->http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeWebServer::~FakeWebServer() {
  _server->http.stop();
  _thread.join();
}

std::vector<RecordedRequest> FakeWebServer::requests() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _requests;
}

// The temporary closes its socket when the statement ends, which frees the port again.
int unused_port() { return Listening().port(); }

struct SilentServer::Listener : Listening {};

SilentServer::SilentServer() : _listener(std::make_unique<Listener>()) {
  _port = _listener->port();
}

SilentServer::~SilentServer() = default;

struct DribblingServer::Listener : Listening {};

DribblingServer::DribblingServer(std::chrono::milliseconds interval)
    : _listener(std::make_unique<Listener>()), _interval(interval) {
  _port = _listener->port();
  // Without a waiting client, accept now fails at once and the loop can look at _stop again; a
  // blocking accept would keep the destructor's join() waiting for a client.
  _listener->acceptor.non_blocking(true);
  _thread = std::thread([this] {
    // The promised length keeps the client reading: at an interval of 10 ms the body would take
    // 10,000 seconds.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n";
    while (!_stop) {
      boost::system::error_code error;
      tcp::socket connection = _listener->acceptor.accept(error);
      if (error) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      bool open = !error && asio::write(connection, asio::buffer(head), error) > 0 && !error;
      while (open && !_stop) {
        std::this_thread::sleep_for(_interval);
        open = asio::write(connection, asio::buffer("x", 1), error) > 0 && !error;
      }
    }
  });
}

DribblingServer::~DribblingServer() {
  _stop = true;
  _thread.join();
}

struct CannedServer::Listener : Listening {};

CannedServer::CannedServer(std::string raw)
    : _listener(std::make_unique<Listener>()), _raw(std::move(raw)) {
  _port = _listener->port();
  _listener->acceptor.non_blocking(true);
  _thread = std::thread([this] {
    while (!_stop) {
      boost::system::error_code error;
      tcp::socket connection = _listener->acceptor.accept(error);
      if (error) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      // The request ends with an empty line; the reply comes after it.
      std::string request;
      asio::read_until(connection, asio::dynamic_buffer(request), "\r\n\r\n", error);
      asio::write(connection, asio::buffer(_raw), error);
      // Marks the end of the reply even for a client that was given no length; the socket itself
      // closes at the end of the iteration.
      connection.shutdown(tcp::socket::shutdown_both, error);
    }
  });
}

CannedServer::~CannedServer() {
  _stop = true;
  _thread.join();
}

std::string percent_decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two characters after the '%': "%41" becomes "A", while a final "%4" is copied
    // unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

FakeReply vlc_refusal() {
  return {401, "<html><body>Powered by VideoLAN</body></html>", "text/html"};
}

}  // namespace corvane::testing
