// The sign-in through the tests' relay over wss with the test acting as the browser, the token refresh with
// its retry after another writer, unpairing, and the token request's answers.
#include <gtest/gtest.h>

#include "canned.hpp"
#include "ombric_bridge/auth.hpp"
#include "ombric_bridge/json.hpp"
#include "ombric_bridge/native.hpp"
#include "rig.hpp"

namespace {

namespace mac = tarnel_fe::bridge::mac;
namespace auth = ombric_bridge::auth;
using tarnel_fe::bridge::act;
using tarnel_fe::bridge::Code;
using tarnel_fe::bridge::rig::Canned;
using tarnel_fe::bridge::rig::Rig;
namespace ac = tarnel_fe::state::action;

// The names of a form's fields in order.
std::vector<std::string> names_of(const std::string& form) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= form.size()) {
    const auto amp = std::min(form.find('&', at), form.size());
    const std::string field_text = form.substr(at, amp - at);
    out.push_back(auth::dec(field_text.substr(0, field_text.find('='))));
    at = amp + 1;
  }
  return out;
}

class BridgeSignIn : public Rig {
 protected:
  // Runs On through the window's dispatch and waits for the sign-in address; its query.
  std::string start() {
    app.run(ac::Action{ac::Bridge{act(Code::On)}});
    std::string url;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (url.empty() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      url = tarnel_fe::support::text_in(file("relay-authorize.url"));
    }
    EXPECT_TRUE(url.starts_with(relay.http_address() + "/device/authorize?")) << url;
    return url.substr(url.find('?') + 1);
  }
  // The browser's request to the redirect address.
  std::expected<ombric_bridge::native::Answer, std::string> browse(const std::string& query) {
    const std::string redirect = *auth::field(authorize, "redirect_uri");
    return ombric_bridge::native::http("GET", query.empty() ? redirect : redirect + "?" + query, {}, std::nullopt);
  }
  std::string state() const { return *auth::field(authorize, "state"); }
  // Polls until the sign-in job's result was taken.
  void finish() {
    ASSERT_TRUE(pump([&] { return !bridge().mac.sign_in.has_value(); }));
  }
  std::string authorize;
};

TEST_F(BridgeSignIn, EndToEndThroughTheLoopbackRedirect) {
  poll();
  authorize = start();
  EXPECT_EQ(names_of(authorize), (std::vector<std::string>{"response_type", "code_challenge", "code_challenge_method",
                                                           "redirect_uri", "state", "device_name"}));
  EXPECT_EQ(auth::field(authorize, "code_challenge_method"), "S256");
  EXPECT_EQ(state().size(), 22u);
  const std::string redirect = *auth::field(authorize, "redirect_uri");
  EXPECT_TRUE(redirect.starts_with("http://127.0.0.1:") && redirect.ends_with("/cb")) << redirect;
  relay.add_code("c1", *auth::field(authorize, "code_challenge"), redirect, "dev-7", "ann");
  // Not the redirect: a wrong state, then no query at all; the job keeps waiting.
  for (const std::string query : {"state=wrong&code=c1", ""}) {
    const auto a = browse(query);
    ASSERT_TRUE(a.has_value()) << a.error();
    EXPECT_EQ(a->status, 404) << query;
    EXPECT_EQ(a->body, "");
  }
  poll();
  EXPECT_TRUE(bridge().mac.sign_in.has_value());
  const auto a = browse("code=c1&state=" + auth::enc(state()));
  ASSERT_TRUE(a.has_value()) << a.error();
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(a->body, mac::kPairedPage);
  finish();
  EXPECT_EQ(bridge().mac.device_id, "dev-7");
  EXPECT_EQ(bridge().mac.username, "ann");
  EXPECT_EQ(store().load(relay.http_address())->refresh_token, "refresh-1");
  // The exchange: the form's fields in order, the verifier whose S256 the relay checked.
  const auto seen = relay.seen();
  const auto token = std::find_if(seen.requests.begin(), seen.requests.end(),
                                  [](const auto& r) { return r.target == "/v1/device/token"; });
  ASSERT_NE(token, seen.requests.end());
  EXPECT_EQ(token->content_type, "application/x-www-form-urlencoded");
  EXPECT_EQ(names_of(token->body), (std::vector<std::string>{"grant_type", "code", "code_verifier", "redirect_uri"}));
  EXPECT_EQ(auth::field(token->body, "code_verifier")->size(), 43u);
  // The next poll connects with the access token.
  ASSERT_TRUE(pump([&] { return open(); }));
  const auto upgrades = relay.seen().requests;
  EXPECT_EQ(upgrades.back().target, "/v1/connect?room=dev-7");
  EXPECT_EQ(upgrades.back().authorization, "Bearer access-1");
  // No token anywhere but in the secret store.
  std::vector<std::string> places = bridge().log;
  for (const auto& n : app.notices) places.push_back(n.text);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(app_dir()))
    if (entry.is_regular_file()) places.push_back(tarnel_fe::support::text_in(entry.path().string()));
  for (const auto& text : places) {
    EXPECT_EQ(text.find("access-1"), std::string::npos) << text;
    EXPECT_EQ(text.find("refresh-1"), std::string::npos) << text;
  }
}

struct Outcome {
  const char* query;  // after the right state
  const char* page;   // nullptr: the paired page's length is not checked
  const char* notice;
};

TEST_F(BridgeSignIn, CancelledOrRefusedSignInsLeaveTheComputerUnpaired) {
  const Outcome outcomes[] = {
      {"&error=access_denied", "cancelled", "Sign-in was cancelled"},
      {"&code=unknown", "paired", "The relay didn't accept the sign-in \u00b7 try again"},
  };
  poll();
  for (const auto& o : outcomes) {
    authorize = start();
    const auto a = browse("state=" + auth::enc(state()) + o.query);
    ASSERT_TRUE(a.has_value()) << a.error();
    EXPECT_EQ(a->body, std::string(o.page) == "paired" ? mac::kPairedPage : mac::kCancelledPage);
    finish();
    EXPECT_TRUE(noticed(o.notice)) << o.notice;
    EXPECT_EQ(bridge().mac.device_id, std::nullopt);
    EXPECT_TRUE(keys->items().empty());
    std::filesystem::remove(file("relay-authorize.url"));
  }
}

TEST_F(BridgeSignIn, OnWhileSigningInStartsNoSecondJob) {
  poll();
  authorize = start();
  app.run(ac::Action{ac::Bridge{act(Code::On)}});
  app.run(ac::Action{ac::Bridge{act(Code::Retry)}});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A second job would have written an address of its own.
  EXPECT_EQ(tarnel_fe::support::text_in(file("relay-authorize.url")).substr(
                tarnel_fe::support::text_in(file("relay-authorize.url")).find('?') + 1),
            authorize);
  ASSERT_TRUE(browse("state=" + auth::enc(state())).has_value());
  finish();
}

TEST_F(BridgeSignIn, ASignInThatCantBeKeptSaysSoAndStaysUnpaired) {
  poll();
  tarnel_fe::bridge::secrets::install(nullptr);
  bridge().mac.sign_in = mac::Job<mac::SignIn>::spawn(
      [] { return mac::SignIn(mac::Tokens{"a", "r", "d", "u", 0}); }, {}, std::unexpected(std::string("x")));
  finish();
  EXPECT_TRUE(noticed("Couldn't keep the pairing in the keyring: there is no keyring on this computer"));
  EXPECT_EQ(bridge().mac.device_id, std::nullopt);
}

// ---- refresh ----

class BridgeRefresh : public Rig {
 protected:
  mac::Refreshed refresh() { return mac::refresh(store(), relay.http_address(), bridge().mac.options); }
  std::vector<std::string> refresh_tokens_sent() const {
    std::vector<std::string> out;
    for (const auto& r : relay.seen().requests)
      if (r.target == "/v1/device/token") out.push_back(auth::field(r.body, "refresh_token").value_or(""));
    return out;
  }
};

TEST_F(BridgeRefresh, NewTokensAreKeptAndAnEmptyUserNameKeepsTheStoredOne) {
  relay.add_refresh("r1", "dev-1", "");
  keep_pairing("r1", "dev-1", "ann");
  const auto got = refresh();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->access_token, "access-1");
  EXPECT_EQ(store().load(relay.http_address()), (mac::Pairing{relay.http_address(), "dev-1", "refresh-1", "ann"}));
  EXPECT_EQ(refresh_tokens_sent(), std::vector<std::string>{"r1"});
}

TEST_F(BridgeRefresh, RefusedTokenUnchangedUnpairs) {
  keep_pairing("stale");
  EXPECT_EQ(refresh(), std::unexpected(mac::Refused{mac::Refused::Kind::Revoked, ""}));
  EXPECT_EQ(store().load(relay.http_address()), std::nullopt);
  // Nothing stored: revoked without asking.
  EXPECT_EQ(refresh(), std::unexpected(mac::Refused{mac::Refused::Kind::Revoked, ""}));
  EXPECT_EQ(refresh_tokens_sent(), std::vector<std::string>{"stale"});
}

// Another writer stores a newer pairing while the first request is on its way.
class Racing final : public tarnel_fe::bridge::secrets::Secrets {
 public:
  Racing(std::shared_ptr<tarnel_fe::bridge::secrets::Memory> inner, std::function<void()> on_second_read)
      : inner_(std::move(inner)), second_(std::move(on_second_read)) {}
  std::expected<std::optional<std::string>, std::string> read(std::string_view s, std::string_view a) override {
    if (++reads_ == 2 && second_) second_();
    return inner_->read(s, a);
  }
  std::expected<void, std::string> set(std::string_view s, std::string_view a, std::string_view v) override {
    return inner_->set(s, a, v);
  }
  std::expected<void, std::string> erase(std::string_view s, std::string_view a) override { return inner_->erase(s, a); }

 private:
  std::shared_ptr<tarnel_fe::bridge::secrets::Memory> inner_;
  std::function<void()> second_;
  int reads_ = 0;
};

TEST_F(BridgeRefresh, RefusedAfterAnotherWriterRetriesOnceWithItsToken) {
  for (const bool newer_accepted : {true, false}) {
    keys = std::make_shared<tarnel_fe::bridge::secrets::Memory>();
    const std::string newer = newer_accepted ? "newer" : "newer-refused";
    if (newer_accepted) relay.add_refresh(newer, "dev-1", "bob");
    tarnel_fe::bridge::secrets::install(std::make_shared<Racing>(keys, [&] {
      ASSERT_TRUE(keys->set("OMBRIC relay", store().account(relay.http_address()),
                            mac::Pairing::json({relay.http_address(), "dev-1", newer, "ann"}))
                      .has_value());
    }));
    keep_pairing("old");
    const auto got = refresh();
    if (newer_accepted) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(store().load(relay.http_address())->username, "bob");
    } else {
      EXPECT_EQ(got, std::unexpected(mac::Refused{mac::Refused::Kind::Revoked, ""}));
      EXPECT_EQ(store().load(relay.http_address()), std::nullopt);
    }
  }
  EXPECT_EQ(refresh_tokens_sent(), (std::vector<std::string>{"old", "newer", "old", "newer-refused"}));
}

TEST(BridgeTokenCall, AnswersOfTheTokenEndpoint) {
  const std::string good = R"({"access_token":"a","refresh_token":"r","device_id":"d"})";
  struct Case {
    std::string answer;
    mac::TokenAnswer expected;
  };
  const Case cases[] = {
      {Canned::answer(200, good), mac::Tokens{"a", "r", "d", "", 0}},
      {Canned::answer(200, R"({"access_token":"a"})"),
       std::unexpected(std::make_pair(std::uint16_t{0}, std::string("the relay's token answer has no refresh_token")))},
      {Canned::answer(500, R"({"error":"boom","error":"later"})"), std::unexpected(std::make_pair(std::uint16_t{500}, std::string("boom")))},
      {Canned::answer(500, "<html>oops</html>"), std::unexpected(std::make_pair(std::uint16_t{500}, std::string()))},
      {Canned::answer(400, R"({"error":7})"), std::unexpected(std::make_pair(std::uint16_t{400}, std::string()))},
  };
  for (const auto& c : cases) {
    Canned server({c.answer});
    EXPECT_EQ(mac::token_call(server.address() + "//", "a=1"), c.expected) << c.answer;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(server.requests()[0].starts_with("POST /v1/device/token HTTP/1.1\r\n")) << server.requests()[0];
    EXPECT_TRUE(server.requests()[0].ends_with("\r\n\r\na=1"));
  }
  const auto unreachable = mac::token_call("http://127.0.0.1:1", "a=1");
  ASSERT_FALSE(unreachable.has_value());
  EXPECT_EQ(unreachable.error().first, 0);
  EXPECT_FALSE(unreachable.error().second.empty());
}

TEST_F(BridgeRefresh, AServerErrorFailsWithItsReason) {
  Canned server({Canned::answer(500, R"({"error":"boom"})")});
  ASSERT_TRUE(store().save({server.address(), "dev-1", "r1", "ann"}).has_value());
  EXPECT_EQ(mac::refresh(store(), server.address()), std::unexpected(mac::Refused{mac::Refused::Kind::Failed, "boom"}));
  EXPECT_TRUE(store().load(server.address()).has_value());
}

TEST_F(BridgeRefresh, UnpairTellsTheRelayOnlyWithAnAccessToken) {
  for (const bool with_token : {true, false}) {
    keep_pairing("r1", with_token ? "dev/1" : "dev-2");
    mac::unpair(store(), relay.http_address(), with_token ? "dev/1" : "dev-2",
                with_token ? std::optional<std::string>("good-token") : std::nullopt, bridge().mac.options);
    EXPECT_EQ(store().load(relay.http_address()), std::nullopt);
  }
  const auto seen = relay.seen();
  EXPECT_EQ(seen.deleted, std::vector<std::string>{"dev/1"});
  ASSERT_EQ(seen.requests.size(), 1u);
  EXPECT_EQ(seen.requests[0].method, "DELETE");
  EXPECT_EQ(seen.requests[0].target, "/v1/devices/dev%2F1");
  EXPECT_EQ(seen.requests[0].authorization, "Bearer good-token");
}

}  // namespace
