// The relay's settings rows, its status sentences, the dock item's text and dot, the connect address and the
// bounded log.
#include <gtest/gtest.h>

#include "peers_rig.hpp"
#include "tarnel_fe/bridge/ui.hpp"
#include "tarnel_fe/state/seams.hpp"

namespace tarnel_fe::bridge::peers_rig {
namespace {

namespace ac = state::action;

// Each test writes the bridge's fields by hand and then asks the functions that turn this state
// into rows, sentences and dock text. Steps inside a test build on the fields the earlier ones
// left, so moving an expectation changes what it checks. The fixture's tests start from an
// unpaired bridge with a known relay, and the plain test at the end makes its own bridge for the
// address and the log.
ac::Action bridge_act(Code code, std::string text = {}) { return ac::Action{ac::Bridge{act(code, std::move(text))}}; }

class BridgeRows : public PeersRig {
 protected:
  // Clears the link and the device id so that a test starts unpaired whatever the rig set up. The
  // relay is fixed because the second row shows it as its value.
  BridgeRows() {
    b().link.reset();
    b().mac.device_id.reset();
    b().mac.relay = "https://r.example";
  }
  // Builds the rows anew on each call, so it reads the state of that moment, while a rows variable
  // in a test stays as it was until it is assigned again.
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const auto& r : app.bridge.settings_rows()) out.push_back(r.label);
    return out;
  }
};

TEST_F(BridgeRows, TheRowsFollowPairingSignInAndWebAccess) {
  // Not paired, no sign-in.
  auto rows = b().settings_rows();
  // An ASSERT, because the lines below index the first two rows.
  ASSERT_EQ(labels(), (std::vector<std::string>{"Web access", "Relay"}));
  EXPECT_EQ(rows[0].choices, (std::vector<std::string>{"Off", "On"}));
  EXPECT_EQ(rows[0].actions, (std::vector<ac::Action>{bridge_act(Code::Off), bridge_act(Code::On)}));
  EXPECT_EQ(rows[0].selected, 0u);
  EXPECT_EQ(rows[0].note, "Sign in to reach this computer from the web");
  EXPECT_EQ(rows[1].value, "https://r.example");
  EXPECT_EQ(rows[1].note, std::nullopt);
  ASSERT_TRUE(rows[1].on_edit);
  // The edit hands on the typed text as it is, outer spaces and unsupported scheme included;
  // building the action neither trims nor refuses.
  EXPECT_EQ(rows[1].on_edit(" ftp://x "), bridge_act(Code::Relay, " ftp://x "));
  b().mac.relay_note = "A relay's address starts with https://";
  EXPECT_EQ(b().settings_rows()[1].note, "A relay's address starts with https://");
  // Signing in: "On", paired or not.
  b().mac.sign_in = mac::Job<mac::SignIn>::spawn([] { return mac::SignIn(std::unexpected(std::string("x"))); }, {},
                                                 std::unexpected(std::string("x")));
  // Holding a sign-in job is enough for "On", even though this job can only end in an error. The
  // second pass sets the device id and leaves it set, which is what makes the bridge paired for
  // the steps after the loop.
  for (const bool paired : {false, true}) {
    if (paired) b().mac.device_id = "dev-1";
    rows = b().settings_rows();
    EXPECT_EQ(rows[0].selected, 1u);
    EXPECT_EQ(rows[0].note, "Finish signing in in your browser");
  }
  // Without this the sign-in note would still cover the notes of the paired states below.
  b().mac.sign_in.reset();
  // Paired, off: four rows.
  b().mac.web_off = true;
  b().mac.username = "ann";
  b().shares = 7;
  rows = b().settings_rows();
  ASSERT_EQ(labels(), (std::vector<std::string>{"Web access", "Relay", "Shares", "This computer"}));
  EXPECT_EQ(rows[0].selected, 0u);
  // Off and paired differs from off and unpaired: the note no longer asks for a sign-in, and the
  // two extra rows stay.
  EXPECT_EQ(rows[0].note, "Off \u00b7 this computer stays paired");
  EXPECT_EQ(rows[2].choices, (std::vector<std::string>{"The agent's design", "The one in front", "Every open design"}));
  // The number in each action is the place of its choice: 0 the agent's design, 1 the one in
  // front, 2 every open design.
  EXPECT_EQ(rows[2].actions, (std::vector<ac::Action>{ac::Action{ac::Bridge{shares_action(0)}},
                                                       ac::Action{ac::Bridge{shares_action(1)}},
                                                       ac::Action{ac::Bridge{shares_action(2)}}}));
  EXPECT_EQ(rows[2].selected, 2u);  // anything above 1 is the third
  EXPECT_EQ(rows[3].choices, (std::vector<std::string>{"Paired", "Sign out"}));
  // "Paired" sends the same action as "On" in the web access row; only the second choice signs
  // out.
  EXPECT_EQ(rows[3].actions, (std::vector<ac::Action>{bridge_act(Code::On), bridge_act(Code::SignOut)}));
  EXPECT_EQ(rows[3].note, "Paired to ann");
  // An empty name gives no note at all, not "Paired to " with nothing after it.
  b().mac.username.clear();
  b().mac.web_off = false;
  b().shares = 1;
  rows = b().settings_rows();
  EXPECT_EQ(rows[3].note, std::nullopt);
  EXPECT_EQ(rows[2].selected, 1u);
  EXPECT_EQ(rows[0].selected, 1u);
  // The link is still the empty one from the fixture, so web access that is on but has no link
  // reads as connecting.
  EXPECT_EQ(rows[0].note, "Connecting\u2026");
  // The settings sheet's seam carries the same rows, the text row's edit too.
  state::Seams seams;
  install(seams);
  const auto sheet = seams.relay.relay_rows(app);
  ASSERT_EQ(sheet.size(), 4u);
  EXPECT_EQ(sheet[2].chosen, 1u);
  ASSERT_TRUE(sheet[1].value.has_value());
  // The text row is a pair in the sheet: first the address shown, second the function that turns
  // an edit into an action.
  EXPECT_EQ(sheet[1].value->first, "https://r.example");
  EXPECT_EQ(sheet[1].value->second("https://s.example"), bridge_act(Code::Relay, "https://s.example"));
}

TEST_F(BridgeRows, TheStatusSentenceOfEachLinkState) {
  lk::Link link(true, "0.1.0", "dev-1", "", 1);
  // Puts the one link into a state and reads its sentence. The time and the browser count are
  // arguments, so neither a clock nor a peer list takes part.
  const auto at = [&](lk::State s, std::uint32_t attempts, std::size_t browsers, double now) {
    link.state = s;
    link.attempts = attempts;
    return ui::line(&link, browsers, now);
  };
  EXPECT_EQ(ui::line(nullptr, 0, 0), "Connecting\u2026");
  EXPECT_EQ(at(lk::Greeting{}, 3, 0, 0), "Connecting\u2026");
  // Three failed attempts don't show here; the try number belongs to the waiting state.
  EXPECT_EQ(at(lk::Connecting{}, 3, 0, 0), "Connecting\u2026");
  EXPECT_EQ(at(lk::Refresh{}, 3, 0, 0), "Connecting\u2026");
  // With no failed attempt yet, waiting reads as a first connection, although 5 s are left.
  EXPECT_EQ(at(lk::Waiting{5}, 0, 0, 0), "Connecting\u2026");
  // The try is the attempts plus one, 2 + 1 = 3. The time left is rounded up: 13.2 - 10 = 3.2
  // gives 4, while an exact 3 stays 3.
  EXPECT_EQ(at(lk::Waiting{13.2}, 2, 0, 10), "Reconnecting \u00b7 try 3 in 4 s");
  EXPECT_EQ(at(lk::Waiting{13}, 2, 0, 10), "Reconnecting \u00b7 try 3 in 3 s");
  // The moment has passed, 9 - 10 = -1, and the count stops at 0 instead of going negative.
  EXPECT_EQ(at(lk::Waiting{9}, 1, 0, 10), "Reconnecting \u00b7 try 2 in 0 s");
  EXPECT_EQ(at(lk::Open{}, 0, 0, 0), "Connected \u00b7 no browser open");
  EXPECT_EQ(at(lk::Open{}, 0, 1, 0), "Connected \u00b7 1 browser");
  EXPECT_EQ(at(lk::Open{}, 0, 2, 0), "Connected \u00b7 2 browsers");
  const char* stops[] = {
      "The relay refused a message from this app",
      "This computer was signed out \u00b7 Sign in again",
      "This account can't use the relay",
      "This computer isn't paired any more \u00b7 Sign in to pair it",
      "You were signed out \u00b7 Sign in again",
      "This computer connected from another window",
      "Too many browsers are connected to this computer",
      "Update OMBRIC to connect",
  };
  // The stop reason is the index into the table, so the order of the sentences is part of what is
  // checked, and the bound 8 has to match their number.
  for (std::uint8_t r = 0; r < 8; ++r) EXPECT_EQ(at(lk::Stopped{r}, 0, 0, 0), stops[r]);
  // Through the bridge: this end and two browsers are two browsers.
  b().mac.device_id = "dev-1";
  b().link.emplace(true, "0.1.0", "dev-1", "", 1);
  b().link->state = lk::Open{};
  b().link->welcomed = true;
  b().link->you = 1;
  b().link->peers = {desktop(1), browser(2), browser(3)};
  EXPECT_EQ(b().mac_line(), "Connected \u00b7 2 browsers");
  b().link->peers = {desktop(1)};
  EXPECT_EQ(b().mac_line(), "Connected \u00b7 no browser open");
}

TEST_F(BridgeRows, TheDockItemReadsTheLinkWithItsDot) {
  const theme::Palette& p = theme::LIGHT;
  // Reads the item afresh each time, so every expectation sees the fields set just above it.
  const auto item = [&] { return ui::dock_item(app, p); };
  const theme::Rgba8 green = p[theme::Role::ok], red = p[theme::Role::error_line], grey = p[theme::Role::text_faint];
  // The colours are pinned as numbers, so a changed palette fails here and not only in the
  // comparisons by role.
  EXPECT_EQ(red, (theme::Rgba8{0xC9, 0x3A, 0x0C, 0xFF}));
  EXPECT_EQ(green, (theme::Rgba8{0x1A, 0x75, 0x44, 0xFF}));
  EXPECT_EQ(grey, (theme::Rgba8{0xA3, 0xA3, 0xAC, 0xFF}));
  EXPECT_EQ(theme::DARK[theme::Role::error_line], (theme::Rgba8{0xFF, 0x74, 0x48, 0xFF}));
  EXPECT_EQ(item().text, "");  // not paired
  b().mac.device_id = "dev-1";
  b().mac.web_off = true;
  // Being paired isn't enough for a text; web access has to be on as well.
  EXPECT_EQ(item().text, "");
  b().mac.web_off = false;
  EXPECT_EQ(item().text, "Web\u2026");
  EXPECT_EQ(item().dot, grey);
  b().link.emplace(true, "0.1.0", "dev-1", "", 1);
  b().link->attempts = 2;
  // The test sets no state on this new link, so the text rests on the state a link starts in. Two
  // attempts read as retry 3.
  EXPECT_EQ(item().text, "Web \u00b7 retry 3");
  b().link->state = lk::Connecting{};
  // The attempts are still 2, but a connection under way hides the retry.
  EXPECT_EQ(item().text, "Web\u2026");
  b().link->state = lk::Stopped{5};
  // The dock only says offline; the reason is left to the status sentence.
  EXPECT_EQ(item().text, "Web \u00b7 offline");
  EXPECT_EQ(item().dot, red);
  b().link->state = lk::Open{};
  b().link->welcomed = true;
  b().link->you = 1;
  b().link->peers = {desktop(1)};
  // With this end as the sole peer there is no number, and the dot alone tells that the link is
  // up.
  EXPECT_EQ(item().text, "Web");
  EXPECT_EQ(item().dot, green);
  b().link->peers = {desktop(1), browser(2, 0, "Ann"), browser(3)};
  EXPECT_EQ(item().text, "Web \u00b7 2");
  // Someone typing into the dock's session.
  app.terms.sessions.push_back(fed_session("t1", ""));
  b().typing_session = "t1";
  b().typing_peer = 2;
  b().typing_at = now();
  // The typing text takes the place of the count. It needs the session pushed above, a peer 2 that
  // carries a name, and a fresh time.
  EXPECT_EQ(item().text, "Ann is typing");
}

TEST(BridgeHelpers, TheConnectAddressAndTheLog) {
  EXPECT_EQ(connect_url("https://r.example/", "a b"), "wss://r.example/v1/connect?room=a%20b");
  EXPECT_EQ(connect_url("http://127.0.0.1:8080//", "dev-1"), "ws://127.0.0.1:8080/v1/connect?room=dev-1");
  // Only the leading scheme is exchanged and only slashes at the end are dropped, so the second
  // "https:" stays in the path.
  EXPECT_EQ(connect_url("https://r.example/https://", "x"), "wss://r.example/https:/v1/connect?room=x");
  Bridge bridge;
  for (int i = 1; i <= 51; ++i) log(bridge, "line " + std::to_string(i));
  ASSERT_EQ(bridge.log.size(), 50u);
  EXPECT_EQ(bridge.log.front(), "line 2");
  EXPECT_EQ(bridge.log.back(), "line 51");
}

}  // namespace
}  // namespace tarnel_fe::bridge::peers_rig
