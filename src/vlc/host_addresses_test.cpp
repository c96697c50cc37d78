#include "vlc/host_addresses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "testing/run_loop.h"

namespace corvane {
namespace {

using asio::ip::tcp;
using namespace std::chrono_literals;

tcp::resolver::results_type loopback(const std::string& host, const std::string& port) {
  return tcp::resolver::results_type::create(
      tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                    static_cast<unsigned short>(std::stoi(port))),
      host, port);
}

// A name server that answers every name with the loopback address, except
// the names in `unknown`, and counts what it was asked.
struct CountingLookUp {
  std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();
  std::vector<std::string> unknown;

  HostAddressBook::LookUp function() const {
    return [asked = asked, unknown = unknown](const std::string& host, const std::string& port) {
      asked->push_back(host + ":" + port);
      if (std::find(unknown.begin(), unknown.end(), host) != unknown.end()) {
        return HostLookup{std::nullopt, "the address could not be resolved (Host not found)"};
      }
      return HostLookup{loopback(host, port), ""};
    };
  }
};

std::string first_address(const HostLookup& found) {
  if (!found.endpoints || found.endpoints->empty()) return "none: " + found.failure;
  return found.endpoints->begin()->endpoint().address().to_string() + ":" +
         std::to_string(found.endpoints->begin()->endpoint().port());
}

TEST(HostAddressBookTest, ANameIsLookedUpOnceUntilForgotten) {
  CountingLookUp server;
  server.unknown = {"gone.example"};
  HostAddressBook book(server.function());
  const auto addresses = [&](const char* host, const char* port) {
    return first_address(testing::run_alone(book.addresses(host, port)));
  };

  EXPECT_EQ(addresses("vlc.example", "8080"), "127.0.0.1:8080");
  EXPECT_EQ(addresses("vlc.example", "8080"), "127.0.0.1:8080");
  EXPECT_EQ(addresses("vlc.example", "9090"), "127.0.0.1:9090");  // another port: its own
  EXPECT_EQ(*server.asked, (std::vector<std::string>{"vlc.example:8080", "vlc.example:9090"}));

  // After a failed connection the name is asked for again, once.
  book.forget("vlc.example", "8080");
  EXPECT_EQ(addresses("vlc.example", "8080"), "127.0.0.1:8080");
  EXPECT_EQ(addresses("vlc.example", "8080"), "127.0.0.1:8080");
  EXPECT_EQ(server.asked->size(), 3u);

  // A failure is not kept: each request asks again.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(addresses("gone.example", "8080"),
              "none: the address could not be resolved (Host not found)");
  }
  EXPECT_EQ(server.asked->size(), 5u);

  // Addresses written as digits need no lookup.
  EXPECT_EQ(addresses("192.0.2.7", "8080"), "192.0.2.7:8080");
  EXPECT_EQ(addresses("::1", "8080"), "::1:8080");
  EXPECT_EQ(server.asked->size(), 5u);
}

TEST(HostAddressBookTest, TheSystemResolverFindsLocalhost) {
  const HostLookup found = look_up_host("localhost", "8080");
  ASSERT_TRUE(found.endpoints) << found.failure;
  for (const auto& entry : *found.endpoints) {
    EXPECT_TRUE(entry.endpoint().address().is_loopback()) << entry.endpoint().address();
    EXPECT_EQ(entry.endpoint().port(), 8080);
  }
}

// A name server that does not answer its first question until the test
// lets it; later ones it answers at once.
struct HangingLookUp {
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::promise<void>> asked = std::make_shared<std::promise<void>>();
  std::shared_ptr<std::promise<void>> answer = std::make_shared<std::promise<void>>();
  std::shared_ptr<std::promise<void>> answered = std::make_shared<std::promise<void>>();

  HostAddressBook::LookUp function() const {
    return [calls = calls, asked = asked, answer = answer, answered = answered](
               const std::string& host, const std::string& port) {
      if (++*calls == 1) {
        asked->set_value();
        answer->get_future().wait();
        answered->set_value();
      }
      return HostLookup{loopback(host, port), ""};
    };
  }

  // Lets the first question be answered, and gives the lookup's thread the
  // moment it needs to drop that answer.
  void answer_late() const {
    answer->set_value();
    answered->get_future().wait();
    std::this_thread::sleep_for(100ms);
  }
};

// The event loop is closed while the name server keeps silent: closing it
// does not wait for the lookup, and the lookup's late answer goes nowhere.
TEST(HostAddressBookTest, ClosingTheLoopDuringALookupDoesNotWaitForIt) {
  HangingLookUp server;
  HostAddressBook book(server.function());
  auto loop = std::make_unique<asio::io_context>();
  bool finished = false;
  asio::co_spawn(*loop, book.addresses("vlc.example", "8080"),
                 [&](std::exception_ptr, HostLookup) { finished = true; });
  std::thread runner([&] { loop->run(); });
  server.asked->get_future().wait();

  const auto start = std::chrono::steady_clock::now();
  loop->stop();
  runner.join();
  loop.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_FALSE(finished);

  server.answer_late();
  EXPECT_FALSE(finished);
  // Nothing was kept of the late answer: the name is asked for again.
  EXPECT_EQ(first_address(testing::run_alone(book.addresses("vlc.example", "8080"))),
            "127.0.0.1:8080");
  EXPECT_EQ(server.calls->load(), 2);
}

TEST(HostAddressBookTest, ACancelledWaitEndsAtOnceAndKeepsNothing) {
  HangingLookUp server;
  HostAddressBook book(server.function());
  asio::io_context loop;
  asio::cancellation_signal cancel;
  std::optional<HostLookup> result;
  asio::co_spawn(
      loop, book.addresses("vlc.example", "8080"),
      asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e, HostLookup found) {
        if (!e) result = std::move(found);
      }));
  loop.poll();
  server.asked->get_future().wait();
  cancel.emit(asio::cancellation_type::terminal);
  loop.run_for(2s);
  ASSERT_TRUE(result);
  // The system's own words for a cancelled operation.
  const std::string cancelled = boost::system::error_code(asio::error::operation_aborted).message();
  EXPECT_EQ(first_address(*result), "none: the address could not be resolved (" + cancelled + ")");
  server.answer_late();
  loop.restart();
  loop.poll();
  EXPECT_EQ(first_address(testing::run_alone(book.addresses("vlc.example", "8080"))),
            "127.0.0.1:8080");
  EXPECT_EQ(server.calls->load(), 2);
}

}  // namespace
}  // namespace corvane
