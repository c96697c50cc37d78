#include "vlc/client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "errors/error.h"
#include "testing/error_message.h"
#include "testing/fake_vlc_web.h"
#include "testing/fake_web_server.h"
#include "testing/run_loop.h"
#include "vlc/errors.h"

namespace corvane {
namespace {

using testing::FakeReply;
using testing::FakeWebServer;
using testing::RecordedRequest;

// The port becomes text because the settings hold it as a string. BaseUrlTakesHostAndPortAsGiven
// relies on that when it passes "0090".
VlcSettings vlc_group(int port, std::string password = "s3cret") {
  return VlcSettings{.host = "127.0.0.1",
                     .port = std::to_string(port),
                     .password = std::move(password),
                     .extraintf = "http,luaintf"};
}

// Whether `text` holds only RFC 3986 unreserved characters and "%XX" with
// upper-case hexadecimal digits.
bool strictly_encoded(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The cast is needed because std::isalnum is undefined for negative values, which a byte such
    // as 0xC3 gives where char is signed.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
        c == '~') {
      continue;
    }
    // A percent sign needs two more characters. For "%4" the index is 0 and the size 2, so 0 + 2
    // >= 2 and the text is refused before the substr below.
    if (c != '%' || i + 2 >= text.size()) return false;
    for (char h : text.substr(i + 1, 2)) {
      // Lower-case digits are refused on purpose: "%2F" passes and "%2f" does not, although both
      // stand for the same byte.
      if (!std::isdigit(static_cast<unsigned char>(h)) && !(h >= 'A' && h <= 'F')) return false;
    }
    // Skips the two digits, and the loop's own step skips the percent sign. In "%2Fm" the index
    // goes from 0 to 2 and then to 3, the "m".
    i += 2;
  }
  return true;
}

// Member order matters here. `reply` and `vlc` are constructed before `server`, whose handler
// reads them, and `client` comes last because it needs the server's port; destruction runs the
// other way round. GoogleTest makes a new fixture for each test, so neither entry ids nor a set
// `reply` carry over.
class ClientTest : public ::testing::Test {
 protected:
  // What the server answers: `reply` when set, else VLC's answer.
  std::optional<FakeReply> reply;
  testing::FakeVlcWeb vlc;
  // `reply` is looked at when a request arrives, not when the server is made, so a test can change
  // the answer between two calls and go back to the fake VLC with reply.reset().
  FakeWebServer server{[this](const RecordedRequest& r) { return reply ? *reply : vlc.answer(r); }};
  // Made without an event sink, so the client reports its requests to the silent default.
  VLCHTTPClient client{vlc_group(server.port())};

  // Path and query of the requests recorded so far, in the order of the server's list. The result
  // is a copy, so callers may slice it while they send more.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.target);
    return out;
  }
  // The same text as the client's base_url(), without a trailing slash; the expected error
  // messages append the path to it.
  std::string address() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
};

// Pins the query strings byte for byte. _command() writes "&" after the command name even when no
// parameter follows, hence the trailing "&" in "command=pl_empty&". The id 4294967301 is 2^32 + 5
// and would arrive as 5 if it were cut to 32 bits anywhere on the way.
TEST_F(ClientTest, CommandsSendTheirExactQueryStrings) {
  const struct {
    const char* name;
    // The call is stored and made later by the loop, so that the request count can be compared
    // before and after it.
    std::function<void(VLCHTTPClient&)> call;
    const char* target;
  } cases[] = {
      {"empty", [](auto& c) { testing::run_alone(c.empty()); },
       "/requests/playlist.json?command=pl_empty&"},
      {"pause", [](auto& c) { testing::run_alone(c.pause()); },
       "/requests/playlist.json?command=pl_pause&"},
      {"stop", [](auto& c) { testing::run_alone(c.stop()); },
       "/requests/playlist.json?command=pl_stop&"},
      {"next", [](auto& c) { testing::run_alone(c.next()); },
       "/requests/playlist.json?command=pl_next&"},
      {"previous", [](auto& c) { testing::run_alone(c.previous()); },
       "/requests/playlist.json?command=pl_previous&"},
      {"toggle_repeat", [](auto& c) { testing::run_alone(c.toggle_repeat()); },
       "/requests/playlist.json?command=pl_repeat&"},
      {"toggle_loop", [](auto& c) { testing::run_alone(c.toggle_loop()); },
       "/requests/playlist.json?command=pl_loop&"},
      {"repeat()", [](auto& c) { testing::run_alone(c.repeat()); },
       "/requests/playlist.json?command=pl_repeat&"},
      {"play()", [](auto& c) { testing::run_alone(c.play()); },
       "/requests/playlist.json?command=pl_play&"},
      {"play(0)", [](auto& c) { testing::run_alone(c.play(0)); },
       "/requests/playlist.json?command=pl_play&"},
      {"play(12)", [](auto& c) { testing::run_alone(c.play(12)); },
       "/requests/playlist.json?command=pl_play&id=12"},
      {"add", [](auto& c) { testing::run_alone(c.add("/media/a.mp4")); },
       "/requests/playlist.json?command=in_play&input=%2Fmedia%2Fa.mp4"},
      {"enqueue", [](auto& c) { testing::run_alone(c.enqueue("/media/a.mp4")); },
       "/requests/playlist.json?command=in_enqueue&input=%2Fmedia%2Fa.mp4"},
      {"remove(7)", [](auto& c) { testing::run_alone(c.remove(7)); },
       "/requests/playlist.json?command=pl_delete&id=7"},
      {"remove(4294967301)", [](auto& c) { testing::run_alone(c.remove(4294967301)); },
       "/requests/playlist.json?command=pl_delete&id=4294967301"},
      {"status", [](auto& c) { testing::run_alone(c.status()); }, "/requests/status.json"},
  };
  size_t seen = 0;
  for (const auto& c : cases) {
    c.call(client);
    const auto requests = server.requests();
    // Exactly one request per call. This stops the test if a call sends nothing, since back()
    // would then be the previous case's request, and it also shows that repeat() without a value
    // reads no status first.
    ASSERT_EQ(requests.size(), seen + 1) << c.name;
    EXPECT_EQ(requests.back().method, "GET") << c.name;
    EXPECT_EQ(requests.back().target, c.target) << c.name;
    seen = requests.size();
  }
}

// Commands such as empty() hand the reply back undecoded. The XML body here would make status() or
// playlist() throw, yet it must come through unchanged together with its status and headers.
TEST_F(ClientTest, CommandsReturnTheReplyAsReceived) {
  reply = FakeReply{200, "<root><state>playing</state></root>", "text/xml"};
  const VLCReply got = testing::run_alone(client.empty());
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "<root><state>playing</state></root>");
  bool has_type = false;
  for (const auto& [name, value] : got.headers) {
    // Matches the header name with its exact capitals. With several such headers the last one
    // would decide.
    if (name == "Content-Type") has_type = value == "text/xml";
  }
  EXPECT_TRUE(has_type);
}

// VLC's playlist as requests/playlist.json lists it, with the entries
// `leaves` (JSON objects).
std::string playlist_body(const std::string& leaves) {
  // The entries go into the first child node, "Playlist". With empty `leaves` the result is still
  // a well-formed playlist that lists no entry, which is a different case from a reply without a
  // body.
  return R"({"type":"node","id":"0","children":[{"type":"node","name":"Playlist","id":"1",)"
         R"("children":[)" +
         leaves + R"(]},{"type":"node","name":"Media Library","id":"2","children":[]}]})";
}

// Follows the ids through three adds on one client: 3, then 4, then 9. The new entry is the
// highest id in the reply, while the current one is whichever entry the reply marks, so the two
// may differ.
TEST_F(ClientTest, AddTakesTheNewEntryAndTheCurrentOneFromTheReply) {
  const AddedEntry first = testing::run_alone(client.add("/m/a.mp4"));
  EXPECT_EQ(first.id, 3);
  EXPECT_EQ(first.listed, (std::vector<int64_t>{3}));
  EXPECT_EQ(first.current_id, std::nullopt);
  const AddedEntry second = testing::run_alone(client.add("/m/b.mp4"));
  EXPECT_EQ(second.id, 4);
  EXPECT_EQ(second.listed, (std::vector<int64_t>{3, 4}));
  // The second add reports 4 as new while 3 is still current; a client that took the new entry for
  // the current one would fail here.
  EXPECT_EQ(second.current_id, 3);
  // VLC 3 marks the first entry of an empty playlist current at once, and
  // a playlist file's entries sit in a node of their own.
  reply = FakeReply{200,
                    playlist_body(R"({"type":"node","id":"5","children":[)"
                                  R"({"type":"leaf","id":"6","duration":3}]},)"
                                  R"({"type":"leaf","id":"9","duration":-1,"current":"current"})"),
                    "application/json"};
  // Both 6 and 9 lie above the last known id 4, and the higher one is taken. The nested leaf 6 is
  // listed, but its enclosing node 5 is not an entry.
  const AddedEntry third = testing::run_alone(client.add("/m/c.mp4"));
  EXPECT_EQ(third.id, 9);
  EXPECT_EQ(third.listed, (std::vector<int64_t>{6, 9}));
  EXPECT_EQ(third.current_id, 9);
}

// A reply that is not VLC's playlist or that lists no entry above those
// given before fails like any failed request, and names no entry.
TEST_F(ClientTest, AddFailsWhenTheReplyIsNotThePlaylistOrLacksTheNewEntry) {
  // Sets the client's highest known id to 3. Without this step the last case below, whose highest
  // id is 3, would count as a new entry and succeed.
  testing::run_alone(client.add("/m/a.mp4"));  // entry 3
  // The message names the request as it was sent, with the path percent-encoded: "/b.mp4" appears
  // as "%2Fb.mp4".
  const std::string at = address() + "/requests/playlist.json?command=in_play&input=%2Fb.mp4";
  // The cases fail at successive stages: parsing the JSON, requiring an object, recognising the
  // playlist's shape, and finally finding an id above 3. An empty playlist fails at that last
  // stage too.
  const struct {
    std::string body;
    std::string message;
  } cases[] = {
      {"garbage", "The status from " + at +
                      " is not valid JSON: parse error at line 1, column 1: syntax error while "
                      "parsing value - invalid literal; last read: 'g'"},
      {"[3]", "The status from " + at + " is not a JSON object."},
      {"{}", "Request to " + at + " failed: the reply is not VLC's playlist."},
      {R"({"children":[{"children":[{"id":"x4"}]}]})",
       "Request to " + at + " failed: the reply is not VLC's playlist."},
      {R"({"children":[{"children":[{"id":"4","duration":"long"}]}]})",
       "Request to " + at + " failed: the reply is not VLC's playlist."},
      {playlist_body(""), "Request to " + at + " failed: the reply does not list the new entry."},
      {playlist_body(R"({"type":"leaf","id":"2"},{"type":"leaf","id":"3","current":"current"})"),
       "Request to " + at + " failed: the reply does not list the new entry."},
  };
  // A failed add leaves the highest known id alone, because it is stored after the checks. Every
  // case is therefore measured against 3.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    reply = FakeReply{200, c.body, "application/json"};
    EXPECT_EQ(
        testing::error_message<VLCRequestError>([&] { testing::run_alone(client.add("/b.mp4")); }),
        c.message);
  }
}

// An accepted reply may come without a body: an add is then taken without
// learning an entry (so nothing is deleted after it), and a length read
// tells no length.
TEST_F(ClientTest, AcceptedRepliesWithoutABodyTellNothing) {
  // All four statuses lie below 400, so the request itself succeeds and the missing body alone
  // decides the outcome.
  for (const int status : {200, 202, 204, 304}) {
    SCOPED_TRACE(status);
    reply = FakeReply{status, "", "text/plain"};
    const AddedEntry added = testing::run_alone(client.add("/m/a.mp4"));
    // No id is given and nothing is thrown, because _added() returns before it compares ids. A
    // body that lists no new entry would throw instead.
    EXPECT_EQ(added.id, std::nullopt);
    EXPECT_EQ(added.listed, std::vector<int64_t>{});
    EXPECT_EQ(added.current_id, std::nullopt);
    const PlayerStatus played = testing::run_alone(client.play_status());
    // An empty entry list gives length 0 and no current entry, the same answer as for a playlist
    // in which nothing is current.
    EXPECT_EQ(played.length, 0);
    EXPECT_EQ(played.current_id, std::nullopt);
  }
  // An answer with a body after them is read as ever.
  reply.reset();
  // The id is 3 because the canned replies never reached the fake VLC, so this is the first entry
  // it adds. The bodiless replies also left the client without a highest known id.
  EXPECT_EQ(testing::run_alone(client.add("/m/b.mp4")).id, 3);
}

// Uses a server that sends fixed bytes, since interim replies and oversized headers have to be
// written out literally.
TEST(ClientRawReplyTest, InterimRepliesAreSkippedAndOversizedOnesNameTheLimit) {
  const std::string playlist =
      R"({"children":[{"children":[{"type":"leaf","id":"5","duration":-1}]}]})";
  // The length is computed from the body so that the two agree; a wrong number would test an
  // incomplete reply instead.
  const std::string final_reply =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
      "Content-Length: " +
      std::to_string(playlist.size()) + "\r\n\r\n" + playlist;
  // The body case announces 9,000,000 bytes, more than 8 MiB (8,388,608), but contains no body at
  // all, so the announced length has to be enough to refuse it. The filler of 70 * 1024 = 71,680
  // characters exceeds 64 KiB (65,536).
  const struct {
    std::string name;
    std::string raw;
    std::string failure;  // "" when the add succeeds
  } cases[] = {
      {"100 Continue", "HTTP/1.1 100 Continue\r\n\r\n" + final_reply, ""},
      {"two interim replies",
       "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </x>\r\n\r\n" +
           final_reply,
       ""},
      {"a body over the limit", "HTTP/1.1 200 OK\r\nContent-Length: 9000000\r\n\r\n",
       "the reply is larger than 8 MiB"},
      {"a header over the limit",
       "HTTP/1.1 200 OK\r\nX-Filler: " + std::string(70 * 1024, 'x') + "\r\n\r\n",
       "the reply's header is larger than 64 KiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::CannedServer server(c.raw);
    // A new client for each case is required: the successful cases all list entry 5, which a
    // shared client would reject the second time as already known.
    VLCHTTPClient client(vlc_group(server.port()));
    if (c.failure.empty()) {
      EXPECT_EQ(testing::run_alone(client.add("/a.mp4")).id, 5);
      continue;
    }
    EXPECT_EQ(
        testing::error_message<VLCRequestError>([&] { testing::run_alone(client.add("/a.mp4")); }),
        "Request to http://127.0.0.1:" + std::to_string(server.port()) +
            "/requests/playlist.json?command=in_play&input=%2Fa.mp4 failed: " + c.failure + ".");
  }
}

TEST_F(ClientTest, PlayStatusReadsTheCurrentEntryOfThePlaylist) {
  // The length comes from the entry marked current, not from the first one: with durations 3 and
  // 2.5 and the second marked, it is 2.5. A duration of -1 is reported as 0 while the id is kept,
  // and without a marked entry the length is 0 even if a duration is listed.
  const struct {
    std::string leaves;
    double length;
    std::optional<int64_t> current;
  } cases[] = {
      {R"({"type":"leaf","id":"3","duration":3,"current":"current"})", 3, 3},
      {R"({"type":"leaf","id":"3","duration":3},{"type":"leaf","id":"4","duration":2.5,)"
       R"("current":"current"})",
       2.5, 4},
      {R"({"type":"leaf","id":"7","duration":-1,"current":"current"})", 0, 7},
      {R"({"type":"leaf","id":"8","duration":0,"current":"current"})", 0, 8},
      {R"({"type":"leaf","id":"3","duration":3})", 0, std::nullopt},
      {"", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.leaves);
    const size_t before = server.requests().size();
    reply = FakeReply{200, playlist_body(c.leaves), "application/json"};
    const PlayerStatus status = testing::run_alone(client.play_status());
    EXPECT_EQ(status.length, c.length);
    EXPECT_EQ(status.current_id, c.current);
    // One request, and to the playlist page: play_status() must not fall back on
    // requests/status.json.
    ASSERT_EQ(server.requests().size(), before + 1);
    EXPECT_EQ(server.requests().back().target, "/requests/playlist.json");
  }
}

// HTTP Basic authentication encodes user, colon and password together, so with an empty user the
// colon still leads. An empty password still sends the header, and a non-ASCII one is encoded from
// its bytes as given.
TEST(ClientCredentialsTest, EveryRequestCarriesAnEmptyUserAndThePassword) {
  const struct {
    std::string password;
    const char* header;
  } cases[] = {
      {"s3cret", "Basic OnMzY3JldA=="},
      {"", "Basic Og=="},
      {"p\xc3\xa4sswort", "Basic OnDDpHNzd29ydA=="},
      {"1234", "Basic OjEyMzQ="},  // a number of the settings, read as its text
  };
  for (const auto& c : cases) {
    // Answers "{}" because status() insists on a JSON object, while empty() does not look at the
    // body.
    FakeWebServer server([](const RecordedRequest&) { return FakeReply{200, "{}"}; });
    VLCHTTPClient client(vlc_group(server.port(), c.password));
    EXPECT_EQ(client.session().user, "");
    testing::run_alone(client.empty());
    testing::run_alone(client.status());
    const auto requests = server.requests();
    // Stops the test here if the count is off, because the lines below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
      EXPECT_EQ(r.header("Authorization"), c.header) << c.password;
    }
    // Each request has a connection of its own.
    EXPECT_NE(requests[0].remote_port, requests[1].remote_port);
    EXPECT_EQ(requests[0].header("Connection"), "close");
  }
}

// The port is joined to the address as text, so "0090" keeps its zeros. No server is needed, since
// making a client sends nothing.
TEST(ClientAddressTest, BaseUrlTakesHostAndPortAsGiven) {
  const struct {
    std::string host;
    std::string port;
    const char* base_url;
  } cases[] = {
      {"127.0.0.1", "8080", "http://127.0.0.1:8080"},
      {"localhost", "9090", "http://localhost:9090"},
      {"localhost", "0090", "http://localhost:0090"},
  };
  for (const auto& c : cases) {
    const VLCHTTPClient client(VlcSettings{.host = c.host, .port = c.port, .password = "pw"});
    EXPECT_EQ(client.base_url(), c.base_url);
  }
}

// Guards the default limits, which apply whenever the caller passes none.
TEST(ClientAddressTest, LimitsDefaultToThreeSecondsToConnectAndTenInAll) {
  const VLCHTTPClient client(vlc_group(8080));
  EXPECT_EQ(client.session().limits.connect, std::chrono::seconds(3));
  EXPECT_EQ(client.session().limits.total, std::chrono::seconds(10));
}

TEST_F(ClientTest, PathsAreSentPercentEncodedAndDecodeBack) {
  // The path with "\xc3\xa9" is split into two literals because a hexadecimal escape takes in
  // every hexadecimal digit that follows, and the "d" of "dias" is one. The last path is not valid
  // UTF-8 and must still be encoded byte by byte.
  const struct {
    std::string path;
    std::string input;  // "" when only the round trip is checked
  } cases[] = {
      {"C:\\Media\\a=b.mp4", "C%3A%5CMedia%5Ca%3Db.mp4"},
      {"/m/a b&c=d#e+f%g.mp4", "%2Fm%2Fa%20b%26c%3Dd%23e%2Bf%25g.mp4"},
      {"/m/literal%20;?'.mp4", "%2Fm%2Fliteral%2520%3B%3F%27.mp4"},
      {"/m/AZaz09-._~", "%2Fm%2FAZaz09-._~"},
      {"/m\xc3\xa9"
       "dias/\xc3\xbc\xe6\x97\xa5\xe6\x9c\xac.mp4",
       ""},
      {"/m/\xff\xfe.mp4", "%2Fm%2F%FF%FE.mp4"},
  };
  const std::string prefix = "/requests/playlist.json?command=in_play&input=";
  for (const auto& c : cases) {
    testing::run_alone(client.add(c.path));
    const std::string target = server.requests().back().target;
    // rfind with position 0 can match only at the start, which makes it a prefix test. It has to
    // hold before the prefix is cut off below.
    ASSERT_EQ(target.rfind(prefix, 0), 0u) << target;
    const std::string input = target.substr(prefix.size());
    if (!c.input.empty()) {
      EXPECT_EQ(input, c.input) << c.path;
    }
    // Checked besides the round trip, which alone would not reveal a character that was left
    // unencoded. An existing "%20" in a path has to become "%2520", or it would decode to a space.
    EXPECT_TRUE(strictly_encoded(input)) << input;
    EXPECT_EQ(testing::percent_decoded(input), c.path) << input;
  }
}

// status() returns the object as VLC sent it: a negative "currentplid" stays -1, with no field
// interpreted or dropped.
TEST_F(ClientTest, StatusIsDecodedFromJson) {
  reply = FakeReply{200, R"({"length": 3, "state": "playing", "repeat": true, "currentplid": -1})",
                    "application/json"};
  const nlohmann::json status = testing::run_alone(client.status());
  EXPECT_EQ(status["length"], 3);
  EXPECT_EQ(status["state"], "playing");
  EXPECT_EQ(status["currentplid"], -1);
}

// An empty body is an error here, whereas playlist() takes it as an empty list. The expected texts
// also show that the bracketed tag at the front of the JSON library's message has been removed.
TEST_F(ClientTest, StatusThatIsNotJsonFailsNamingTheAddress) {
  const struct {
    const char* body;
    std::string message;
  } cases[] = {
      {"<html>VideoLAN</html>",
       "The status from " + address() +
           "/requests/status.json is not valid JSON: parse error at line 1, column 1: syntax "
           "error while parsing value - invalid literal; last read: '<'"},
      {"", "The status from " + address() +
               "/requests/status.json is not valid JSON: parse error at line 1, column 1: "
               "syntax error while parsing value - unexpected end of input; expected '[', '{', "
               "or a literal"},
      {"[1, 2]", "The status from " + address() + "/requests/status.json is not a JSON object."},
  };
  for (const auto& c : cases) {
    reply = FakeReply{200, c.body, "application/json"};
    EXPECT_EQ(testing::error_message<VLCRequestError>([&] { testing::run_alone(client.status()); }),
              c.message);
  }
}

// "pl_repeat" is a toggle, so the client has to know the current state before it sends it; sending
// it when the state already fits would switch it the wrong way.
TEST_F(ClientTest, RepeatWithAValueSendsTheCommandOnlyWhenTheStateDiffers) {
  const struct {
    const char* status;
    bool wanted;
    bool sends;
  } cases[] = {
      {R"({"repeat": true})", true, false},
      {R"({"repeat": false})", false, false},
      {R"({"repeat": true})", false, true},
      {R"({"repeat": false})", true, true},
  };
  const std::string status_target = "/requests/status.json";
  const std::string command_target = "/requests/playlist.json?command=pl_repeat&";
  for (const auto& c : cases) {
    const size_t before = server.requests().size();
    // This one reply serves both the status read and any command after it, which works because the
    // command's body is not decoded.
    reply = FakeReply{200, c.status, "application/json"};
    const std::optional<VLCReply> got = testing::run_alone(client.repeat(c.wanted));
    const auto all = targets();
    // Keeps the targets recorded since `before`, so the requests of earlier cases do not count.
    const std::vector<std::string> sent(all.begin() + before, all.end());
    if (c.sends) {
      EXPECT_TRUE(got.has_value()) << c.status << " wanted " << c.wanted;
      // Order counts as well: the status is read first, then the command is sent.
      EXPECT_EQ(sent, (std::vector<std::string>{status_target, command_target}));
    } else {
      EXPECT_FALSE(got.has_value()) << c.status << " wanted " << c.wanted;
      EXPECT_EQ(sent, std::vector<std::string>{status_target});
    }
  }
}

TEST_F(ClientTest, RepeatWithAValueFailsWhenTheStatusHasNoRepeatField) {
  reply = FakeReply{200, R"({"length": 3})", "application/json"};
  try {
    testing::run_alone(client.repeat(true));
    FAIL() << "no error";
  } catch (const KeyError& e) {
    EXPECT_EQ(e.what(),
              "The status from " + address() + "/requests/status.json has no field 'repeat'.");
  }
  // The failed read must be the sole request. A command sent without knowing the state could turn
  // repeat off.
  EXPECT_EQ(targets(), std::vector<std::string>{"/requests/status.json"});
}

// The modes come from one status read; a field that is missing names
// itself.
TEST_F(ClientTest, ModesAreTheStatusRepeatAndLoop) {
  // The last case has integers instead of booleans: 0 reads as off and 1 as on.
  const struct {
    const char* status;
    bool repeat;
    bool loop;
  } cases[] = {
      {R"({"repeat": true, "loop": false})", true, false},
      {R"({"repeat": false, "loop": true})", false, true},
      {R"({"repeat": 0, "loop": 1})", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const size_t before = server.requests().size();
    reply = FakeReply{200, c.status, "application/json"};
    const PlayModes got = testing::run_alone(client.modes());
    EXPECT_EQ(got.repeat, c.repeat);
    EXPECT_EQ(got.loop, c.loop);
    // Both modes have to come from a single reply, so they describe the same moment.
    EXPECT_EQ(server.requests().size(), before + 1);
  }
  // "repeat" is present here, so the error can name only "loop".
  reply = FakeReply{200, R"({"repeat": true})", "application/json"};
  EXPECT_EQ(testing::error_message<KeyError>([&] { testing::run_alone(client.modes()); }),
            "The status from " + address() + "/requests/status.json has no field 'loop'.");
}

// Tests both sides of the lower bound, 399 and 400, and the upper end 599. Redirects such as 302
// are returned like any other accepted status, and 401 has a text of its own that points to the
// password.
TEST_F(ClientTest, StatusesFrom400To599FailAndAllOthersAreAccepted) {
  const std::string target = "/requests/playlist.json?command=pl_empty&";
  const struct {
    int status;
    std::string failure;  // "" when accepted
  } cases[] = {
      {200, ""},
      {204, ""},
      {302, ""},
      {399, ""},
      {400, "the web server answered with status 400"},
      {401, "VLC refused the password (status 401)"},
      {404, "the web server answered with status 404"},
      {500, "the web server answered with status 500"},
      {599, "the web server answered with status 599"},
  };
  for (const auto& c : cases) {
    reply = FakeReply{c.status, "", "text/xml"};
    if (c.failure.empty()) {
      // An empty body does no harm even with status 200, because empty() returns the reply without
      // decoding it.
      EXPECT_EQ(testing::run_alone(client.empty()).status, c.status);
      continue;
    }
    EXPECT_EQ(testing::error_message<VLCRequestError>([&] { testing::run_alone(client.empty()); }),
              "Request to " + address() + target + " failed: " + c.failure + ".");
  }
}

TEST(ClientTransportTest, RefusedConnectionFailsNamingTheAddress) {
  // Nothing is meant to listen on this port, so the connection is refused and the error arises
  // before any reply exists.
  const int port = testing::unused_port();
  VLCHTTPClient client(vlc_group(port));  // making it sends nothing
  try {
    testing::run_alone(client.empty());
    FAIL() << "no error";
  } catch (const VLCRequestError& e) {
    EXPECT_EQ(e.what(), "Request to http://127.0.0.1:" + std::to_string(port) +
                            "/requests/playlist.json?command=pl_empty& failed: no connection "
                            "could be made.");
  }
}

// The limit covers the whole exchange, so a server that keeps sending a little must fail just like
// one that sends nothing; arriving bytes do not extend the time.
TEST(ClientTransportTest, ServerThatNeverAnswersOrDribblesFailsAtTheLimit) {
  using std::chrono::milliseconds;
  testing::SilentServer silent;
  testing::DribblingServer dribbling(milliseconds(50));
  const struct {
    const char* name;
    int port;
  } cases[] = {{"silent", silent.port()}, {"dribbling", dribbling.port()}};
  for (const auto& c : cases) {
    // The 400 ms limit is the shorter one and the one the message names, as "0.4 seconds". It also
    // keeps the test quick compared with the default of ten seconds.
    VLCHTTPClient client(vlc_group(c.port), RequestLimits{milliseconds(1000), milliseconds(400)});
    const auto start = std::chrono::steady_clock::now();
    try {
      testing::run_alone(client.status());
      // ADD_FAILURE records the problem and carries on, so the time checks and the other server
      // still run; FAIL would leave the test.
      ADD_FAILURE() << "no error from the " << c.name << " server";
    } catch (const VLCRequestError& e) {
      EXPECT_EQ(e.what(), "Request to http://127.0.0.1:" + std::to_string(c.port) +
                              "/requests/status.json failed: no complete reply within 0.4 "
                              "seconds.")
          << c.name;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the client really waited for its limit instead of giving up
    // early. The upper bound is generous, to allow for a slow machine, yet well below the default
    // limit of ten seconds.
    EXPECT_GE(elapsed, milliseconds(400)) << c.name;
    EXPECT_LT(elapsed, milliseconds(3000)) << c.name;
  }
}

}  // namespace
}  // namespace corvane
