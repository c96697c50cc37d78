#ifndef CORVANE_TESTING_FAKE_WEB_SERVER_H_
#define CORVANE_TESTING_FAKE_WEB_SERVER_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::testing {

// One request as the server received it.
struct RecordedRequest {
  std::string method;
  std::string target;  // raw: path and query string exactly as sent
  std::string path;    // the target's path, decoded
  std::multimap<std::string, std::string> headers;
  int remote_port = 0;  // tells connections apart

  // The first value of header `name` (compared case-insensitively), or "".
  std::string header(const std::string& name) const;
};

// What the server answers.
struct FakeReply {
  int status = 200;
  std::string body;
  std::string content_type = "text/plain";
};

// An HTTP server on 127.0.0.1 at a free port, running on its own threads
// until destroyed. It records every request and answers each with what
// `respond` returns.
class FakeWebServer {
 public:
  using Responder = std::function<FakeReply(const RecordedRequest&)>;

  explicit FakeWebServer(Responder respond);
  // The same at `host` and `port`; throws std::runtime_error when that
  // address cannot be bound.
  FakeWebServer(Responder respond, const std::string& host, int port);
  ~FakeWebServer();
  FakeWebServer(const FakeWebServer&) = delete;
  FakeWebServer& operator=(const FakeWebServer&) = delete;

  int port() const { return _port; }
  std::vector<RecordedRequest> requests() const;

 private:
  struct Server;
  std::unique_ptr<Server> _server;
  Responder _respond;
  int _port = 0;
  mutable std::mutex _mutex;
  std::vector<RecordedRequest> _requests;
  std::thread _thread;
};

// The page that VLC's web interface sends, with status 401, to a request
// without credentials; the launcher's probe knows VLC by it.
FakeReply vlc_refusal();

// A port on 127.0.0.1 that nothing listens on (at the moment of the call).
int unused_port();

// Undoes the %XX encoding of a query value, as a web server reads it back.
std::string percent_decoded(const std::string& text);

// A server that accepts connections and never answers: it listens but
// never reads. Connections wait in its backlog until it is destroyed.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return _port; }

 private:
  struct Listener;
  std::unique_ptr<Listener> _listener;
  int _port = 0;
};

// A server that answers every connection with an endless reply, one byte
// every `interval`, so that no single read waits long.
class DribblingServer {
 public:
  explicit DribblingServer(std::chrono::milliseconds interval);
  ~DribblingServer();
  DribblingServer(const DribblingServer&) = delete;
  DribblingServer& operator=(const DribblingServer&) = delete;
  int port() const { return _port; }

 private:
  struct Listener;
  std::unique_ptr<Listener> _listener;
  int _port = 0;
  std::chrono::milliseconds _interval;
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

// A server that answers every connection with the bytes `raw` (status
// lines, headers and body as a server would send them) after reading the
// request, then closes it: for replies that a web framework cannot make.
class CannedServer {
 public:
  explicit CannedServer(std::string raw);
  ~CannedServer();
  CannedServer(const CannedServer&) = delete;
  CannedServer& operator=(const CannedServer&) = delete;
  int port() const { return _port; }

 private:
  struct Listener;
  std::unique_ptr<Listener> _listener;
  int _port = 0;
  std::string _raw;
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_FAKE_WEB_SERVER_H_
