// The relay socket against the tests' relay: the upgrade and its refusal, close handshakes and their codes,
// commands queued before the opening, pings, limits, TLS, and two links talking through one room.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "ombric_bridge/link.hpp"
#include "ombric_bridge/native.hpp"
#include "support/relay.hpp"

namespace ombric_bridge::drive {
void PrintTo(const SockEvent::Closed& c, std::ostream* os) {
  *os << "Closed{\"" << c.reason << "\", " << (c.code ? std::to_string(*c.code) : "no code") << "}";
}
}  // namespace ombric_bridge::drive

namespace {

namespace native = ombric_bridge::native;
using ombric_bridge::drive::SockEvent;
using ombric_bridge::wire::Bytes;
using ombric_bridge::wire::Envelope;
using Clock = std::chrono::steady_clock;

const std::vector<native::Header> kSockGood = {{"Authorization", "Bearer good-token"}};

struct SockRun {
  std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);
  std::optional<native::Socket> socket;
  std::vector<SockEvent> events;

  SockRun(const std::string& address, std::vector<native::Header> headers = kSockGood,
          const native::Options& options = {}) {
    socket = native::Socket::open(address, std::move(headers), [w = wakes] { ++*w; }, options);
  }

  // Polls until the test holds for the events so far, at most `limit`.
  bool until(const std::function<bool(const std::vector<SockEvent>&)>& test,
             std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    const auto end = Clock::now() + limit;
    while (true) {
      for (auto& e : socket->poll()) events.push_back(std::move(e));
      if (test(events)) return true;
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  bool opened() {
    return until([](const auto& ev) {
      return !ev.empty() && (std::holds_alternative<SockEvent::Opened>(ev.back().v) ||
                             std::holds_alternative<SockEvent::Closed>(ev.back().v));
    }) && std::holds_alternative<SockEvent::Opened>(events.back().v);
  }
  // The Closed event, once it came.
  std::optional<SockEvent::Closed> closed(std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    until([](const auto& ev) { return !ev.empty() && std::holds_alternative<SockEvent::Closed>(ev.back().v); },
          limit);
    if (events.empty() || !std::holds_alternative<SockEvent::Closed>(events.back().v)) return std::nullopt;
    return std::get<SockEvent::Closed>(events.back().v);
  }
  // True once the socket has called its wake for each event taken so far: it wakes after each delivery, so a
  // polled event may come before its wake has run.
  bool woken_for_each(std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) const {
    const auto end = Clock::now() + limit;
    while (wakes->load() < static_cast<int>(events.size())) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  int count_opened() const {
    int n = 0;
    for (const auto& e : events) n += std::holds_alternative<SockEvent::Opened>(e.v);
    return n;
  }
};

Bytes sock_frame(const std::string& channel, std::uint8_t tag) {
  return Envelope::encode(Envelope{channel, Bytes{0, tag}, 0, 0, 1, false, false, false});
}

TEST(BridgeSocket, RefusedOrImpossibleConnections) {
  test_relay::Relay relay;
  struct Case {
    std::string what;
    std::string address;
    std::vector<native::Header> headers;
    std::string reason;  // empty: any error text
  };
  const Case cases[] = {
      {"a wrong token", relay.ws_address(), {{"Authorization", "Bearer bad"}}, "the relay answered 401 Unauthorized"},
      {"no token", relay.ws_address(), {}, "the relay answered 401 Unauthorized"},
      // A value with a line break is skipped, so the upgrade carries no token at all.
      {"a header value with a line break", relay.ws_address(), {{"Authorization", "Bearer good-token\r\nX: y"}},
       "the relay answered 401 Unauthorized"},
      {"not a ws address", "http://127.0.0.1:1/", kSockGood, "http://127.0.0.1:1/ isn't a ws or wss address"},
      {"nobody listening", "ws://127.0.0.1:1/v1/connect", kSockGood, ""},
  };
  for (const auto& c : cases) {
    SockRun run(c.address, c.headers);
    auto closed = run.closed();
    ASSERT_TRUE(closed.has_value()) << c.what;
    EXPECT_EQ(run.count_opened(), 0) << c.what;
    EXPECT_EQ(closed->code, std::nullopt) << c.what;
    if (!c.reason.empty()) {
      EXPECT_EQ(closed->reason, c.reason) << c.what;
    }
    EXPECT_FALSE(closed->reason.empty()) << c.what;
    EXPECT_TRUE(run.woken_for_each()) << c.what;
    // The thread has ended: nothing more comes, and commands are dropped.
    run.socket->command({native::Cmd::Send{Bytes{1}}});
    run.socket->close();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(run.socket->poll().empty()) << c.what;
  }
  EXPECT_EQ(relay.seen().refused_upgrades, 3);

  // A header name that isn't one is skipped without spoiling the upgrade.
  SockRun odd(relay.ws_address(), {{"Bad Name", "x"}, {"Authorization", "Bearer good-token"}});
  EXPECT_TRUE(odd.opened());
}

TEST(BridgeSocket, ClosingTheConnection) {
  {  // The relay answers our close frame: over well before the 2-second wait, with one close frame sent.
    test_relay::Relay relay;
    SockRun run(relay.ws_address());
    ASSERT_TRUE(run.opened());
    const auto t0 = Clock::now();
    run.socket->close();
    run.socket->close();
    auto closed = run.closed();
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(*closed, (SockEvent::Closed{"", 1000}));
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1500));
    EXPECT_TRUE(relay.wait([](const auto& s) { return s.close_frames == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(relay.seen().close_frames, 1);
  }
  {  // A relay that never answers: code 1000 after the close wait.
    test_relay::Config config;
    config.deaf = true;
    test_relay::Relay relay(config);
    SockRun run(relay.ws_address());
    ASSERT_TRUE(run.opened());
    const auto t0 = Clock::now();
    run.socket->close();
    auto closed = run.closed();
    const auto took = Clock::now() - t0;
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(*closed, (SockEvent::Closed{"", 1000}));
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::milliseconds(8000));
  }
  {  // A send after the close frame went out breaks the connection.
    test_relay::Config config;
    config.deaf = true;
    test_relay::Relay relay(config);
    SockRun run(relay.ws_address());
    ASSERT_TRUE(run.opened());
    run.socket->close();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run.socket->command({native::Cmd::Send{sock_frame("doc/1", 1)}});
    auto closed = run.closed(std::chrono::milliseconds(1500));
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(*closed, (SockEvent::Closed{"the connection broke", std::nullopt}));
  }
}

TEST(BridgeSocket, TheRelaysCloseCodes) {
  struct Case {
    std::uint16_t code;
    std::string reason;
    SockEvent::Closed want;
  };
  const Case cases[] = {
      {4401, "signed out", {"signed out", 4401}},
      {4429, "", {"", 4429}},
      {0, "", {"", std::nullopt}},  // an empty close frame carries no code
  };
  for (const auto& c : cases) {
    test_relay::Relay relay;
    SockRun run(relay.ws_address());
    ASSERT_TRUE(run.opened());
    ASSERT_TRUE(relay.wait([](const auto& s) { return s.connections == 1; }));
    relay.close_all(c.code, c.reason);
    auto closed = run.closed();
    ASSERT_TRUE(closed.has_value()) << c.code;
    EXPECT_EQ(*closed, c.want) << c.code;
  }
  {  // A dropped connection is no close frame.
    test_relay::Relay relay;
    SockRun run(relay.ws_address());
    ASSERT_TRUE(run.opened());
    ASSERT_TRUE(relay.wait([](const auto& s) { return s.connections == 1; }));
    relay.drop_all();
    auto closed = run.closed();
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(closed->code, std::nullopt);
    EXPECT_FALSE(closed->reason.empty());
  }
}

TEST(BridgeSocket, MessagesPingsAndOrder) {
  test_relay::Relay relay;
  SockRun run(relay.ws_address());
  // Commands given before the opening go out after it, in order.
  for (const char* channel : {"doc/a", "doc/b", "doc/c"}) run.socket->command({native::Cmd::Send{sock_frame(channel, 1)}});
  ASSERT_TRUE(run.opened());
  EXPECT_TRUE(relay.wait([](const auto& s) { return s.channels.size() == 3; }));
  EXPECT_EQ(relay.seen().channels, (std::vector<std::string>{"doc/a", "doc/b", "doc/c"}));

  relay.ping_all();
  EXPECT_TRUE(run.until([](const auto& ev) { return std::holds_alternative<SockEvent::Pinged>(ev.back().v); }));
  EXPECT_TRUE(relay.wait([](const auto& s) { return s.pongs == 1; }));

  const Bytes message(native::MESSAGE_LIMIT, 0x5A);
  relay.send_raw(message);
  ASSERT_TRUE(run.until([](const auto& ev) { return std::holds_alternative<SockEvent::Message>(ev.back().v); }));
  EXPECT_EQ(std::get<SockEvent::Message>(run.events.back().v).bytes, message);
  EXPECT_TRUE(run.woken_for_each()) << run.wakes->load() << " wakes for " << run.events.size() << " events";

  // One byte over the envelope's limit ends the connection with the client's error.
  relay.send_raw(Bytes(native::MESSAGE_LIMIT + 1, 1));
  auto closed = run.closed();
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(closed->code, std::nullopt);
  EXPECT_FALSE(closed->reason.empty());
}

TEST(BridgeSocket, SecureSockets) {
  const auto& pki = test_relay::Pki::shared();
  test_relay::Config config;
  config.tls = pki.localhost;
  test_relay::Relay relay(config);
  native::Options trusted;
  trusted.authority = pki.authority;
  {
    SockRun run(relay.ws_address(), kSockGood, trusted);
    ASSERT_TRUE(run.opened());
    EXPECT_EQ(relay.seen().server_names, std::vector<std::string>{"localhost"});
    run.socket->close();
    EXPECT_TRUE(run.closed().has_value());
  }
  native::Options other;
  other.authority = pki.untrusted_authority;
  SockRun refused(relay.ws_address(), kSockGood, other);
  auto closed = refused.closed();
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(refused.count_opened(), 0);
  EXPECT_EQ(closed->code, std::nullopt);
  EXPECT_EQ(relay.seen().requests.size(), 1u);  // only the first session's upgrade
}

TEST(BridgeSocket, NoThreadNoSocket) {
  native::Options options;
  options.start = [](const std::string&, ombric_core::worker::Body) { return false; };
  EXPECT_FALSE(native::Socket::open("ws://127.0.0.1:1/", kSockGood, [] {}, options).has_value());
}

// Two links in one room through the relay: greeting, presence, a chunked message, duplicates and resumption.
TEST(BridgeSocket, TwoLinksThroughTheRelay) {
  using ombric_bridge::link::Event;
  using ombric_bridge::link::Link;
  test_relay::Relay relay;
  struct End {
    Link link;
    SockRun run;
    std::vector<Event> got;
    std::size_t seen = 0;
    // Feeds socket events to the link and writes its frames out, as the driver does.
    void step() {
      run.until([](const auto&) { return true; }, std::chrono::milliseconds(0));
      for (; seen < run.events.size(); ++seen) {
        auto& e = run.events[seen].v;
        if (std::holds_alternative<SockEvent::Opened>(e)) link.opened(0);
        if (auto* m = std::get_if<SockEvent::Message>(&e)) {
          auto r = link.received(m->bytes, 0);
          ASSERT_TRUE(r.has_value()) << r.error();
          got.insert(got.end(), r->begin(), r->end());
        }
        if (auto* c = std::get_if<SockEvent::Closed>(&e)) link.closed(c->code.has_value(), c->code.value_or(0), c->reason, 0);
      }
      while (auto f = link.take_frame()) run.socket->command({native::Cmd::Send{std::move(*f)}});
    }
  };
  auto a = std::make_unique<End>(End{Link(true, "0.1.0", "mac", "", 1), SockRun(relay.ws_address("r")), {}, 0});
  auto b = std::make_unique<End>(End{Link(false, "0.1.0", "web", "Ann", 2), SockRun(relay.ws_address("r")), {}, 0});
  auto both_until = [&](const std::function<bool()>& test) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!test() && Clock::now() < end) {
      a->step();
      b->step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return test();
  };
  ASSERT_TRUE(both_until([&] { return a->link.welcomed && b->link.welcomed && a->link.peers.size() == 2; }));
  EXPECT_NE(a->link.you, b->link.you);

  Bytes big(600000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i % 251);
  relay.duplicate_frames(1);
  a->link.send("doc/1", big);
  auto data_count = [](const End& e) {
    int n = 0;
    for (const auto& ev : e.got) n += std::holds_alternative<Event::Data>(ev.v);
    return n;
  };
  ASSERT_TRUE(both_until([&] { return data_count(*b) == 1; }));
  const auto& data = std::get<Event::Data>(
      std::find_if(b->got.begin(), b->got.end(), [](const Event& e) { return std::holds_alternative<Event::Data>(e.v); })
          ->v);
  EXPECT_EQ(data.payload, big);
  EXPECT_EQ(data.from, a->link.you);
  EXPECT_EQ(b->link.last_seen["doc/1"], 3u);

  // While the browser is away a message arrives; on its return it is resent from the backlog as replayed.
  b->run.socket->close();
  ASSERT_TRUE(both_until([&] { return !b->run.events.empty() && std::holds_alternative<SockEvent::Closed>(b->run.events.back().v); }));
  EXPECT_EQ(ombric_bridge::link::number(b->link.state), 2);
  ASSERT_TRUE(both_until([&] { return a->link.peers.size() == 1; }));
  a->link.send("doc/1", Bytes{'m', '3'});
  ASSERT_TRUE(both_until([&] { return relay.seen().channels.size() == 4; }));
  b->run = SockRun(relay.ws_address("r"));
  b->seen = 0;
  ASSERT_TRUE(both_until([&] { return data_count(*b) == 2; }));
  const auto& again = std::get<Event::Data>(
      std::find_if(b->got.rbegin(), b->got.rend(), [](const Event& e) { return std::holds_alternative<Event::Data>(e.v); })
          ->v);
  EXPECT_EQ(again.payload, (Bytes{'m', '3'}));
  EXPECT_TRUE(again.replayed);
  EXPECT_EQ(b->link.last_seen["doc/1"], 4u);
}

}  // namespace
