#include "testing/fake_web_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace corvane::testing {

namespace {

// A TCP socket bound to 127.0.0.1 at a port the system picks.
int bound_socket(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket() failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    throw std::runtime_error("bind() failed");
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (::strcasecmp(key.c_str(), name.c_str()) == 0) return value;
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
  if (_port <= 0) throw std::runtime_error("FakeWebServer: cannot bind " + host);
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

int unused_port() {
  int port = 0;
  ::close(bound_socket(&port));
  return port;
}

SilentServer::SilentServer() {
  _fd = bound_socket(&_port);
  ::listen(_fd, 16);
}

SilentServer::~SilentServer() { ::close(_fd); }

DribblingServer::DribblingServer(std::chrono::milliseconds interval) : _interval(interval) {
  _fd = bound_socket(&_port);
  ::listen(_fd, 16);
  _thread = std::thread([this] {
    while (!_stop) {
      pollfd p{_fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int conn = ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n";
      bool open = ::send(conn, head.data(), head.size(), MSG_NOSIGNAL) > 0;
      while (open && !_stop) {
        std::this_thread::sleep_for(_interval);
        open = ::send(conn, "x", 1, MSG_NOSIGNAL) > 0;
      }
      ::close(conn);
    }
  });
}

DribblingServer::~DribblingServer() {
  _stop = true;
  _thread.join();
  ::close(_fd);
}

std::string percent_decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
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
