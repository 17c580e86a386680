// The bridge driver against the tests' relay over wss with a clock the test moves: the labs switch, silence,
// the stop codes, On, Off, SignOut and Relay, the refresh before connecting and the refresh's failures.
#include <gtest/gtest.h>

#include "canned.hpp"
#include "ombric_bridge/auth.hpp"
#include "rig.hpp"

namespace {

namespace mac = tarnel_fe::bridge::mac;
namespace lk = ombric_bridge::link;
using tarnel_fe::bridge::act;
using tarnel_fe::bridge::Bridge;
using tarnel_fe::bridge::Code;
using tarnel_fe::bridge::rig::Canned;
using tarnel_fe::bridge::rig::Rig;

// Drives a real bridge against a local relay and checks its link state, stored pairing, log,
// notices and the requests the relay saw. Tests set up a pairing, then call poll or pump until the
// link reaches a state. Time in the bridge comes from the test's clock, so timeouts are crossed by
// advancing it, while network work still takes wall time. That is why expected changes are pumped
// for, and expected quiet is checked after idling.
class BridgeDriver : public Rig {
 protected:
  int connections() const { return relay.seen().connections; }
  template <class S>
  bool in() const {
    // The link is optional, so it is tested before its state is read; with no link, no state
    // matches.
    return bridge_const().link && std::holds_alternative<S>(bridge_const().link->state);
  }
  // Polls for a short while of wall time without expecting anything to change.
  void idle() {
    // Twenty polls 5 ms apart give about 100 ms for a stray connection or message to show itself.
    for (int i = 0; i < 20; ++i) {
      poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

TEST_F(BridgeDriver, LabsOffNeverConnects) {
  relay.add_refresh("r1", "dev-1", "ann");
  keep_pairing("r1");
  app.labs = false;
  idle();
  // While the switch is off even the stored pairing stays unread, so turning it on must both load
  // and connect.
  EXPECT_FALSE(bridge().mac.loaded);
  EXPECT_TRUE(relay.seen().requests.empty());
  app.labs = true;
  ASSERT_TRUE(pump([&] { return open(); }));
  EXPECT_EQ(bridge().mac.username, "ann");
}

TEST_F(BridgeDriver, AFreshPairingRefreshesThenConnectsWithTheBearer) {
  connect();
  const auto requests = relay.seen().requests;
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/v1/device/token");
  EXPECT_EQ(requests[1].target, "/v1/connect?room=dev-1");
  EXPECT_EQ(requests[1].authorization, "Bearer access-1");
  // One name for each TLS connection: first the token request, then the socket.
  EXPECT_EQ(relay.seen().server_names, (std::vector<std::string>{"localhost", "localhost"}));
  // Idle and paired: no frames asked for.
  EXPECT_EQ(last_repaint, std::nullopt);
}

TEST_F(BridgeDriver, SignInTokensWithoutALifetimeRefreshBeforeConnecting) {
  relay.add_refresh("r0", "dev-1", "ann");
  poll();
  // Plants a finished sign-in whose lifetime is 0. Its access token must not reach the relay; r0
  // is exchanged for access-1 first.
  bridge().mac.sign_in = mac::Job<mac::SignIn>::spawn(
      [] { return mac::SignIn(mac::Tokens{"never-used", "r0", "dev-1", "ann", 0}); }, {},
      std::unexpected(std::string("x")));
  ASSERT_TRUE(pump([&] { return open(); }));
  const auto requests = relay.seen().requests;
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(ombric_bridge::auth::field(requests[0].body, "refresh_token"), "r0");
  EXPECT_EQ(requests[1].authorization, "Bearer access-1");
}

TEST_F(BridgeDriver, SilenceOf45SecondsKeepsAndOf46Reconnects) {
  connect();
  clock->advance(45);
  idle();
  EXPECT_TRUE(open());
  // Silence counts from the last frame heard: a reply to the greeting that a loaded machine delivers late
  // moves it, so step to just past 46 seconds after it.
  const double heard = bridge().link->last_heard;
  // If the last frame came at 0 and the time is 45, this steps 1.001 seconds; if it came at 45, it
  // steps 46.001. Either way the silence ends just past 46.
  clock->advance(heard + 46.001 - bridge().now());
  poll();
  ASSERT_TRUE(in<lk::Waiting>());
  EXPECT_EQ(bridge().link->attempts, 1u);
  EXPECT_FALSE(bridge().mac.socket.has_value());
  // The ordinary back-off: half a second to a second.
  const double retry_at = std::get<lk::Waiting>(bridge().link->state).retry_at;
  EXPECT_GE(retry_at - bridge().now(), 0.5);
  EXPECT_LE(retry_at - bridge().now(), 1.0);
  ASSERT_TRUE(last_repaint.has_value());
  // The repaint is asked for exactly when the retry falls due, so an otherwise idle window wakes
  // in time.
  EXPECT_NEAR(*last_repaint, retry_at - bridge().now(), 1e-9);
  // The clock stands still here, so polling alone must not bring the retry forward.
  idle();
  EXPECT_EQ(connections(), 1);
  // One second covers the longest back-off allowed above.
  clock->advance(1);
  ASSERT_TRUE(pump([&] { return open(); }));
  EXPECT_EQ(connections(), 2);
}

TEST_F(BridgeDriver, SignedOutByTheRelayForgetsThePairing) {
  connect();
  relay.close_all(4401, "signed out");
  ASSERT_TRUE(pump([&] { return in<lk::Stopped>(); }));
  EXPECT_TRUE(noticed("This computer was signed out \u00b7 Sign in again"));
  EXPECT_EQ(store().load(relay.http_address()), std::nullopt);
  EXPECT_EQ(bridge().mac.device_id, std::nullopt);
  EXPECT_EQ(bridge().log.back(), "closed Some(4401): signed out");
  // The stopped link outlives the close by a moment; the following poll removes it.
  poll();
  EXPECT_FALSE(bridge().link.has_value());
}

TEST_F(BridgeDriver, ReplacedStopsUntilOn) {
  connect();
  relay.close_all(4409, "replaced");
  ASSERT_TRUE(pump([&] { return in<lk::Stopped>(); }));
  const std::string notice = "This computer connected from another window";
  const auto count = [&] {
    return std::count_if(app.notices.begin(), app.notices.end(), [&](const auto& n) { return n.text == notice; });
  };
  EXPECT_EQ(count(), 1);
  // The id shows whether the notice was raised anew, which equal text would hide.
  const auto raised = app.notices.back().id;
  // Ten minutes is far beyond the first back-off, so a retry timer left running would fire. Unlike
  // 4401, this stop keeps the pairing.
  clock->advance(600);
  idle();
  EXPECT_EQ(app.notices.back().id, raised);  // not raised again
  EXPECT_TRUE(in<lk::Stopped>());
  EXPECT_EQ(connections(), 1);
  EXPECT_TRUE(store().load(relay.http_address()).has_value());
  // On: at once, with no attempts counted.
  bridge().run(act(Code::On));
  ASSERT_TRUE(in<lk::Waiting>());
  EXPECT_EQ(bridge().link->attempts, 0u);
  ASSERT_TRUE(pump([&] { return open(); }));
  EXPECT_EQ(connections(), 2);
}

TEST_F(BridgeDriver, OffKeepsThePairingAndARestartStaysOff) {
  connect();
  bridge().run(act(Code::Off));
  EXPECT_FALSE(bridge().link.has_value());
  EXPECT_FALSE(bridge().mac.socket.has_value());
  EXPECT_EQ(tarnel_fe::support::text_in(file("relay.txt")), "relay=" + relay.http_address() + "\nweb=off\nshares=agent\n");
  // A restarted window: paired, off, and it never connects.
  app.bridge = Bridge{};
  // A new Bridge lacks the test's clock and certificate authority. Without the authority, a
  // wrongly made attempt could fail in TLS and leave the connection count at 1 all the same.
  bridge().clock = ombric_core::clock::Stopwatch{clock, clock->now()};
  bridge().mac.options.authority = test_relay::Pki::shared().authority;
  idle();
  EXPECT_EQ(bridge().mac.device_id, "dev-1");
  EXPECT_TRUE(bridge().mac.web_off);
  EXPECT_FALSE(bridge().link.has_value());
  EXPECT_EQ(connections(), 1);
  bridge().run(tarnel_fe::bridge::shares_action(2));
  EXPECT_EQ(bridge().shares, 2);
  EXPECT_EQ(tarnel_fe::support::text_in(file("relay.txt")), "relay=" + relay.http_address() + "\nweb=off\nshares=all\n");
  // A number past the three scopes shares the least, as an unreadable one does, and says so where it is kept.
  for (const char* text : {"3", "255", "-1", "all"}) {
    // "all" is the word the file uses, but the action takes a number, so it too falls back to 0,
    // written as agent.
    bridge().run(act(Code::Shares, text));
    EXPECT_EQ(bridge().shares, 0) << text;
    EXPECT_EQ(tarnel_fe::support::text_in(file("relay.txt")), "relay=" + relay.http_address() + "\nweb=off\nshares=agent\n")
        << text;
    // Back to 2 before the next text, so that a leftover 0 can't pass for the fallback.
    bridge().run(tarnel_fe::bridge::shares_action(2));
  }
}

TEST_F(BridgeDriver, SignOutWithAndWithoutAnAccessToken) {
  connect();
  bridge().run(act(Code::SignOut));
  EXPECT_FALSE(bridge().mac.socket.has_value());
  EXPECT_FALSE(bridge().link.has_value());
  EXPECT_EQ(bridge().mac.device_id, std::nullopt);
  EXPECT_EQ(bridge().mac.access, std::nullopt);
  // The local state is gone as soon as run returns, but the relay hears of it later, so the
  // deletion is waited for.
  ASSERT_TRUE(relay.wait([](const test_relay::Seen& s) { return !s.deleted.empty(); }));
  EXPECT_EQ(relay.seen().deleted, std::vector<std::string>{"dev-1"});
  ASSERT_TRUE(pump([&] { return keys->items().empty(); }));
  // Paired but never connected: no access token, no request; the pairing goes all the same.
  keep_pairing("r9", "dev-9");
  // Loaded directly instead of by polling, which would start a refresh and fetch an access token.
  bridge().mac.load_pairing();
  ASSERT_EQ(bridge().mac.device_id, "dev-9");
  const auto before = relay.seen().requests.size();
  bridge().run(act(Code::SignOut));
  ASSERT_TRUE(pump([&] { return keys->items().empty(); }));
  // Gives a request sent by mistake time to arrive before the count is compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(relay.seen().requests.size(), before);
}

TEST_F(BridgeDriver, RelayAddressesTypedByTheUser) {
  connect();
  // A second pairing, kept under another relay's address, to be picked up when the user switches
  // there.
  ASSERT_TRUE(store().save({"https://x", "dev-x", "rx", "xena"}).has_value());
  // A refused address leaves a note and changes nothing else: the relay stays and the connection
  // remains open.
  bridge().run(act(Code::Relay, "ftp://x"));
  EXPECT_EQ(bridge().mac.relay_note, "A relay's address starts with https://");
  EXPECT_EQ(bridge().mac.relay, relay.http_address());
  EXPECT_TRUE(open());
  bridge().run(act(Code::Relay, relay.http_address() + "/"));  // the same address: only the note goes
  EXPECT_EQ(bridge().mac.relay_note, std::nullopt);
  EXPECT_TRUE(open());
  bridge().run(act(Code::Relay, " https://x/ "));
  EXPECT_EQ(bridge().mac.relay, "https://x");
  EXPECT_EQ(bridge().mac.device_id, "dev-x");
  EXPECT_EQ(bridge().mac.username, "xena");
  EXPECT_EQ(bridge().mac.access, std::nullopt);
  EXPECT_FALSE(bridge().link.has_value());
  EXPECT_FALSE(bridge().mac.socket.has_value());
  EXPECT_TRUE(tarnel_fe::support::text_in(file("relay.txt")).starts_with("relay=https://x\n"));
}

TEST_F(BridgeDriver, ARefusedRefreshUnpairsWithANotice) {
  // No add_refresh comes first, so the relay doesn't know this token and refuses it. A refusal
  // ends the pairing, whereas the server error in the next test keeps it.
  keep_pairing("unknown-to-the-relay");
  ASSERT_TRUE(pump([&] { return !bridge().mac.device_id.has_value(); }));
  EXPECT_TRUE(noticed("This computer was signed out \u00b7 Sign in again"));
  EXPECT_FALSE(bridge().link.has_value());
  EXPECT_TRUE(keys->items().empty());
  EXPECT_EQ(connections(), 0);
}

TEST_F(BridgeDriver, AFailedRefreshLogsAndBacksOff) {
  // The one answer repeats, so every refresh tried would meet the same 500.
  Canned server({Canned::answer(500, R"({"error":"boom"})")});
  // Set before the first pump, and the pairing is saved under the same address, so the bridge
  // finds it there.
  env_.set("TNFE_RELAY", server.address().c_str());
  ASSERT_TRUE(store().save({server.address(), "dev-1", "r1", "ann"}).has_value());
  // Waiting alone is not enough, since a link can wait with no attempts counted; 1 shows that the
  // refresh failed.
  ASSERT_TRUE(pump([&] { return in<lk::Waiting>() && bridge().link->attempts == 1; }));
  // The logged reason is the error field of the JSON body, not the status.
  EXPECT_EQ(bridge().log.back(), "refresh: boom");
  EXPECT_EQ(bridge().mac.device_id, "dev-1");
  EXPECT_TRUE(store().load(server.address()).has_value());
  ASSERT_TRUE(last_repaint.has_value());
  EXPECT_GE(*last_repaint, 0.5 - 1e-9);
}

TEST_F(BridgeDriver, ActionsFiveAndSixDoNothingAndViewTerminalIsKept) {
  poll();
  const auto relay_before = bridge().mac.relay;
  bridge().run({5, "x"});
  bridge().run({6, ""});
  bridge().run(act(Code::ViewTerminal, "s1"));
  EXPECT_EQ(bridge().viewed_terminal, "s1");
  EXPECT_FALSE(bridge().mac.sign_in.has_value());
  EXPECT_EQ(bridge().mac.relay, relay_before);
  // None of the three actions writes the settings file, so viewing a terminal is kept in memory
  // only.
  EXPECT_FALSE(std::filesystem::exists(file("relay.txt")));
}

}  // namespace
