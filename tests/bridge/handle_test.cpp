// The relay's events on this computer: greetings and peer lists asking for a resend, gaps greeting designs and
// asking another computer to announce again, announcements, sync frames and joins on "doc/" channels, screens,
// keys and new sessions on "term/" channels (keys and sessions only from a browser present), and the
// designs' queued sync frames.
#include <gtest/gtest.h>

#include <random>

#include "ombric_bridge/doc.hpp"
#include "ombric_bridge/native.hpp"
#include "peers_rig.hpp"
#include "tarnel_fe/bridge/peers.hpp"

namespace tarnel_fe::bridge::peers_rig {
namespace {

namespace bd = ombric_bridge::doc;

using BridgeHandle = PeersRig;

lk::Event data(std::string channel, std::vector<std::uint8_t> bytes, std::uint32_t from = 2, bool replayed = false) {
  return lk::Event{lk::Event::Data{std::move(channel), std::move(bytes), from, replayed}};
}
std::vector<std::uint8_t> with_kind(std::uint8_t kind, std::span<const std::uint8_t> body) {
  return bd::tagged(kind, body);
}

TEST_F(BridgeHandle, GreetingsAndBrowsersAskForEverythingAfresh) {
  b().shared_docs = {{"doc/d3", 3}, {"doc/d1", 1}};
  b().handle(app, {lk::Event{lk::Event::Peers{{desktop(4)}}}, lk::Event{lk::Event::Peers{}}});
  EXPECT_FALSE(b().resend);
  EXPECT_TRUE(hellos.empty());
  b().handle(app, {lk::Event{lk::Event::Peers{{desktop(4), browser(5)}}}});
  EXPECT_TRUE(b().resend);
  b().resend = false;
  b().handle(app, {lk::Event{lk::Event::Welcome{1}}});
  EXPECT_TRUE(b().resend);
  EXPECT_EQ(hellos, (std::vector<std::uint64_t>{1, 3}));  // channel order
}

TEST_F(BridgeHandle, AGapGreetsTheDesignAndAsksAnotherComputerToAnnounceAgain) {
  b().shared_docs = {{"doc/d7", 7}};
  b().link->peers = {desktop(1), browser(2)};
  b().handle(app, {lk::Event{lk::Event::Gap{"doc/d7"}}});
  EXPECT_EQ(hellos, (std::vector<std::uint64_t>{7}));
  EXPECT_TRUE(sent().empty());
  b().link->peers.push_back(desktop(8));
  b().handle(app, {lk::Event{lk::Event::Gap{"doc/d7"}}, lk::Event{lk::Event::Gap{"term/t2"}}});
  EXPECT_EQ(hellos, (std::vector<std::uint64_t>{7, 7}));
  EXPECT_EQ(sent(), (std::vector<Sent>{{"term/t2", {4}}, {"doc/d7", {4}}}));
  // Before the greeting every peer counts as another, this end included.
  b().link->welcomed = false;
  b().link->peers = {desktop(1)};
  b().handle(app, {lk::Event{lk::Event::Gap{"doc/d9"}}});
  EXPECT_EQ(sent(), (std::vector<Sent>{{"doc/d9", {4}}}));
}

TEST_F(BridgeHandle, AnnouncementsFramesAndJoinsOnDocumentChannels) {
  const auto meta = [](bd::Meta m) { return bd::Meta::encode(m); };
  // A frame for a design not shared here: nothing, and no notice.
  b().handle(app, {data("doc/d4", {2, 'A', 'S'})});
  EXPECT_TRUE(received.empty());
  // A join for a channel never announced: nothing.
  b().handle(app, {data("doc/d4", {5, 1})});
  EXPECT_TRUE(joins.empty());
  // An announcement listing this end twice takes the first slot; one that doesn't decode is ignored.
  b().handle(app, {data("doc/d4", meta({"Gear", "part", true, {{2, 9}, {1, 4}, {1, 6}}, "g-1", 12})),
                   data("doc/d4", {1, '{', 'x'})});
  ASSERT_TRUE(b().remote_designs.contains("doc/d4"));
  EXPECT_EQ(b().remote_designs["doc/d4"], (Mirror{std::nullopt, "Gear", "g-1", 12, true, 4}));
  // The join: a replica id from random bytes, the slot as its lane, "Mac", the design and its base, the frame.
  const std::size_t tabs = app.tabs.size();
  b().handle(app, {data("doc/d4", {5, 'A', 'S', 1})});
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0].replica, 0x1011121314151617u);
  EXPECT_EQ(joins[0].lane, 4);
  EXPECT_EQ(joins[0].name, "Mac");
  EXPECT_EQ(joins[0].design, "g-1");
  EXPECT_EQ(joins[0].base, 12u);
  EXPECT_EQ(joins[0].snapshot, (std::vector<std::uint8_t>{'A', 'S', 1}));
  ASSERT_EQ(app.tabs.size(), tabs + 1);
  EXPECT_EQ(app.tabs.back().name, "Gear");
  const std::uint64_t d = app.tabs.back().id.value;
  EXPECT_EQ(b().shared_docs.at("doc/d4"), d);
  EXPECT_EQ(b().remote_designs["doc/d4"].doc_id, d);
  EXPECT_EQ(hellos, (std::vector<std::uint64_t>{d}));
  // Joined once: a second snapshot is ignored. Frames now reach the design, and its message is a notice.
  b().handle(app, {data("doc/d4", {5, 0})});
  EXPECT_EQ(joins.size(), 1u);
  receive_says = "This document isn't on the kernel yet";
  b().handle(app, {data("doc/d4", {2, 'A', 'S', 7})});
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], std::make_pair(d, std::vector<std::uint8_t>{'A', 'S', 7}));
  EXPECT_EQ(toasts().back(), "This document isn't on the kernel yet");
  // A request to announce again forgets the announcement.
  b().announced.insert("doc/d4");
  b().handle(app, {data("doc/d4", {4})});
  EXPECT_FALSE(b().announced.contains("doc/d4"));
  // The other computer stops sharing.
  b().handle(app, {data("doc/d4", meta({"", "part", false, {}, std::nullopt, 0}))});
  EXPECT_FALSE(b().remote_designs.contains("doc/d4"));
  EXPECT_FALSE(b().shared_docs.contains("doc/d4"));
  EXPECT_EQ(toasts().back(), "The computer stopped sharing Gear");
}

TEST_F(BridgeHandle, AJoinWithoutASlotOrRandomBytesOrThatFailsOpensNothing) {
  const struct {
    const char* what;
    bd::Meta meta;
    bool random;
    std::optional<std::string> refuse;
    std::string notice;
  } cases[] = {
      {"no slot for this end", {"Gear", "part", true, {{2, 1}}, "g-1", 3}, true, std::nullopt,
       "Gear is open in too many browsers to edit here"},
      {"no design id", {"Gear", "part", true, {{1, 1}}, std::nullopt, 0}, true, std::nullopt,
       "Gear is open in too many browsers to edit here"},
      {"no random bytes", {"Gear", "part", true, {{1, 2}}, "g-1", 3}, false, std::nullopt,
       "Gear couldn't open: " + std::string(kNoReplicaId)},
      {"the join fails", {"Gear", "part", true, {{1, 2}}, "g-1", 3}, true, "another design",
       "Gear couldn't open: another design"},
  };
  for (const auto& c : cases) {
    b().remote_designs.clear();
    random_works = c.random;
    refuse = c.refuse;
    const std::size_t tabs = app.tabs.size();
    b().handle(app, {data("doc/d5", bd::Meta::encode(c.meta)), data("doc/d5", {5, 'A', 'S'})});
    EXPECT_EQ(toasts().back(), c.notice) << c.what;
    EXPECT_EQ(app.tabs.size(), tabs) << c.what;
    EXPECT_FALSE(b().shared_docs.contains("doc/d5")) << c.what;
    EXPECT_TRUE(hellos.empty()) << c.what;
  }
  // Before the greeting this end's number is not known: no slot.
  b().link->welcomed = false;
  b().handle(app, {data("doc/d6", bd::Meta::encode({"Hub", "part", true, {{1, 2}}, "h", 1}))});
  EXPECT_FALSE(b().remote_designs.at("doc/d6").has_slot);
}

TEST_F(BridgeHandle, ScreensFromAnotherComputerAreKeptAndViewed) {
  bt::Screen theirs = bt::Screen::blank(4, 2);
  theirs.rows[1][0].ch = U'q';
  b().handle(app, {data("term/t9", bt::Screen::encode(theirs)), data("term/", bt::Screen::encode(theirs))});
  EXPECT_EQ(b().remote_screens.at("t9"), theirs);
  EXPECT_EQ(b().remote_screens.at(""), theirs);  // the empty session id
  EXPECT_EQ(b().viewed_terminal, "t9");
  // One that doesn't read leaves the screen and logs why.
  b().handle(app, {data("term/t9", {1, 0, 5})});
  EXPECT_EQ(b().remote_screens.at("t9"), theirs);
  EXPECT_EQ(b().log.back(), "term/t9: a screen that doesn't read");
  // A new session's first screen is applied to an empty one: a kind 2 of no rows gives blank rows.
  const std::vector<std::uint16_t> none;
  b().handle(app, {data("term/t3", bt::Screen::encode(theirs, none))});
  EXPECT_EQ(b().remote_screens.at("t3").rows, bt::Screen::blank(4, 2).rows);
  // Ended: the view moves to the first left.
  b().handle(app, {data("term/t9", {5})});
  EXPECT_FALSE(b().remote_screens.contains("t9"));
  EXPECT_EQ(b().viewed_terminal, "");
  b().handle(app, {data("term/", {5}), data("term/t3", {5})});
  EXPECT_EQ(b().viewed_terminal, std::nullopt);
  // Asked for a session's whole screen again.
  b().sent_screens["t1"] = theirs;
  b().handle(app, {data("term/t1", {4})});
  EXPECT_FALSE(b().sent_screens.contains("t1"));
  // Other channels and empty messages are ignored.
  b().handle(app, {data("docs/x", {5}), data("terms/x", bt::Screen::encode(theirs)), data("term/t4", {})});
  EXPECT_FALSE(b().remote_screens.contains("x"));
  EXPECT_FALSE(b().remote_screens.contains("t4"));
}

TEST_F(BridgeHandle, KeysAndNewSessionsComeOnlyFromABrowserPresentAndNeverFromTheBacklog) {
  std::vector<state::terminal::TermAction> ran;
  app.seams.agent.terminal = [&](state::AppState&, const state::terminal::TermAction& a, double) { ran.push_back(a); };
  const auto keys = bt::encode_keys(std::vector<bt::Key>{bt::Text{"ls"}});
  clock->advance(2);
  b().handle(app, {data("term/t1", keys, 2)});
  EXPECT_EQ(b().typing_session, "t1");
  EXPECT_EQ(b().typing_peer, 2u);
  EXPECT_DOUBLE_EQ(b().typing_at, now());
  // From the backlog, from a desktop, from this end, from nobody present: nothing typed; the last three logged.
  const double at = b().typing_at;
  b().link->peers.push_back(desktop(6));
  b().link->peers.push_back(browser(1));
  clock->advance(1);
  b().handle(app, {data("term/t2", keys, 2, true), data("term/t2", keys, 6), data("term/t2", keys, 1),
                   data("term/t2", keys, 40)});
  EXPECT_EQ(b().typing_session, "t1");
  EXPECT_EQ(b().typing_at, at);
  ASSERT_GE(b().log.size(), 3u);
  EXPECT_EQ(b().log.back(), "term/t2: dropped a request from peer 40, which is no browser present");
  // A new session, the keyboard left where it was.
  app.terminal_focus = false;
  b().handle(app, {data("term/", {6}, 2)});
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<state::terminal::New>(ran[0]));
  EXPECT_TRUE(app.ui.terminal_open);
  EXPECT_FALSE(app.terminal_focus);
  app.terminal_focus = true;
  b().handle(app, {data("term/", {6}, 2)});
  EXPECT_TRUE(app.terminal_focus);
  EXPECT_EQ(ran.size(), 2u);
  b().handle(app, {data("term/", {6}, 2, true), data("term/", {6}, 6), data("term/", {6}, 99)});
  EXPECT_EQ(ran.size(), 2u);
}

TEST_F(BridgeHandle, QueuedSyncFramesGoOutOnTheirChannelsAndLeaveTheOutboxEmpty) {
  const DocId box = open("Box");
  b().send_state(app);  // shares it
  (void)sent();
  Replica& r = held.at(box.value);
  r.hello();
  r.outbox.push_back({'A', 'S', 1, 9});
  const auto frames = r.outbox;
  ASSERT_EQ(frames.size(), 2u);
  b().shared_docs["doc/d999"] = 999;  // closed: skipped
  b().send_sync(app);
  const std::string channel = "doc/d" + std::to_string(box.value);
  EXPECT_EQ(sent(), (std::vector<Sent>{{channel, with_kind(2, frames[0])}, {channel, with_kind(2, frames[1])}}));
  EXPECT_TRUE(r.outbox.empty());
  b().send_sync(app);
  EXPECT_TRUE(sent().empty());
}

// ---- through the tests' relay ----

// A small design for the window's replica.
constexpr const char* kShelf =
    "PART 2\nNEXT 20\nF 1 sketch plane=Top\nS 5\nSKETCH 1\nI 10\nP 1 0 0\nP 2 10 0\nL 3 1 2\n"
    "F 2 extrude depth=5 mode=new\nF 3 fillet r=1 edges=e4\nV height 20 mm\nID shelf-7\nU mm\n";

// A browser of the test's own: a link that is no computer's, its socket to the relay, and a replica joined
// from the snapshot the window announces.
struct WebPeer {
  std::string token;
  std::uint64_t replica_id;
  lk::Link link;
  std::optional<ombric_bridge::native::Socket> socket;
  std::optional<Replica> replica;
  std::optional<bd::Meta> meta;
  std::string channel;
  double t = 0;

  WebPeer(std::string token_, std::uint64_t id)
      : token(std::move(token_)), replica_id(id), link(false, "0.1.0", token, "Web " + token, id) {}

  void connect(const test_relay::Relay& relay) {
    ombric_bridge::native::Options options;
    options.authority = test_relay::Pki::shared().authority;
    socket = ombric_bridge::native::Socket::open(relay.ws_address("dev-1"), {{"Authorization", "Bearer " + token}},
                                                 [] {}, options);
  }
  void hang_up() {
    socket.reset();
    link.closed(false, 0, "gone", t);
  }
  void on(lk::Event& e) {
    if (std::holds_alternative<lk::Event::Gap>(e.v)) {
      if (replica) replica->hello();
      return;
    }
    auto* d = std::get_if<lk::Event::Data>(&e.v);
    if (d == nullptr || !d->channel.starts_with("doc/") || d->payload.empty()) return;
    const std::span<const std::uint8_t> body(d->payload.begin() + 1, d->payload.end());
    if (d->payload[0] == bd::KIND_META) {
      meta = bd::Meta::decode(d->payload);
      channel = d->channel;
    } else if (d->payload[0] == bd::KIND_SNAPSHOT && !replica && meta && meta->doc) {
      // Lane 0 is the window's own: an announcement sent before the window knew of this browser names no slot
      // for it, and the browser waits for the one sent when it does.
      std::uint16_t lane = 0;
      for (const auto& [peer, slot] : meta->slots)
        if (peer == link.you) lane = slot;
      if (lane == 0) return;
      auto joined = Replica::from_snapshot(replica_id, lane, false, *meta->doc, meta->base, body);
      EXPECT_TRUE(joined.has_value()) << joined.error();
      if (joined) replica = std::move(*joined);
    } else if (d->payload[0] == bd::KIND_SYNC && replica) {
      auto got = replica->receive(body);
      EXPECT_TRUE(got.has_value()) << got.error();
      if (got) {
        EXPECT_EQ(got->mismatch, std::nullopt);
      }
    }
  }
  void step() {
    t += 0.01;
    if (socket) {
      for (auto& e : socket->poll()) {
        if (std::holds_alternative<ombric_bridge::drive::SockEvent::Opened>(e.v)) {
          link.opened(t);
        } else if (auto* m = std::get_if<ombric_bridge::drive::SockEvent::Message>(&e.v)) {
          if (auto events = link.received(m->bytes, t))
            for (auto& ev : *events) on(ev);
        } else if (std::holds_alternative<ombric_bridge::drive::SockEvent::Closed>(e.v)) {
          socket.reset();
          break;
        }
      }
    }
    if (replica && !channel.empty())
      for (const auto& f : std::exchange(replica->outbox, {})) link.send(channel, bd::tagged(bd::KIND_SYNC, f));
    while (socket) {
      auto frame = link.take_frame();
      if (!frame) break;
      socket->command(ombric_bridge::native::Cmd{ombric_bridge::native::Cmd::Send{std::move(*frame)}});
    }
  }
};

class BridgeShare : public rig::Rig {
 protected:
  BridgeShare() {
    install(app.seams);
    Replicas r;
    r.replica = [this](state::AppState&, DocId id) -> Replica* {
      const auto it = held.find(id.value);
      return it == held.end() ? nullptr : &it->second;
    };
    r.share = [this](state::AppState&, DocId id, std::uint64_t rid, std::uint16_t lane,
                     const std::string&) -> std::expected<void, std::string> {
      auto made = Replica::new_(rid, lane, false, kShelf);
      if (!made) return std::unexpected(made.error());
      held.emplace(id.value, std::move(*made));
      return {};
    };
    r.hello = [this](state::AppState&, DocId id) {
      if (const auto it = held.find(id.value); it != held.end()) it->second.hello();
    };
    r.receive = [this](state::AppState&, DocId id, std::span<const std::uint8_t> bytes) -> std::optional<std::string> {
      const auto it = held.find(id.value);
      if (it == held.end()) return std::nullopt;
      auto got = it->second.receive(bytes);
      if (!got) return got.error();
      return got->refused;
    };
    bridge().replicas = std::move(r);
  }
  // Polls the window and every browser until the test holds, at most `limit` of wall time.
  bool run_until(std::vector<WebPeer*> webs, const std::function<bool()>& test,
                 std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      poll();
      for (WebPeer* w : webs) w->step();
      if (test()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  std::map<std::uint64_t, Replica> held;
};

// A random write of one field of a live design record. The bookkeeping record "~lanes" is left alone: only a
// replica's start writes it, and peers drop each other's writes to it.
void random_edit(std::mt19937_64& rng, Replica& r, const std::string& who) {
  std::vector<std::string> ids;
  for (const auto& [id, rec] : r.state.records)
    if (id != "~lanes" && r.state.live(id)) ids.push_back(id);
  ASSERT_FALSE(ids.empty());
  const std::string id = ids[rng() % ids.size()];
  const std::string field = rng() % 2 == 0 ? "w:t" : "w:u";
  std::vector<ombric_sync::state::Op> ops{{ombric_sync::state::Op::Set{id, field, std::to_string(rng() % 1000)}}};
  ASSERT_TRUE(r.apply_local(who, "edit", std::move(ops)).has_value());
}

TEST_F(BridgeShare, TheWindowAndTwoBrowsersConvergeThroughTheRelayDespiteLostAndDoubledFrames) {
  auto engine = std::make_shared<engine::design::DesignDoc>(
      engine::design::DesignDoc::unstarted(ombric_part::part::Part::new_()));
  const DocId box = state::design::open_design(app, "Shelf", std::move(engine));
  connect();
  WebPeer one("web-1", 0x1001), two("web-2", 0x2003);
  one.connect(relay);
  two.connect(relay);
  std::vector<WebPeer*> webs{&one, &two};
  const auto joined = [&] { return one.replica && two.replica && held.contains(box.value); };
  ASSERT_TRUE(run_until(webs, joined));
  // Two browsers, two lanes: the slots the window gave them.
  EXPECT_NE(one.replica->lane, two.replica->lane);
  EXPECT_NE(one.replica->lane, 0);
  std::mt19937_64 rng(272);
  for (int round = 0; round < 60; ++round) {
    switch (rng() % 4) {
      case 0: random_edit(rng, held.at(box.value), "Mac"); break;
      case 1: random_edit(rng, *one.replica, "one"); break;
      case 2: random_edit(rng, *two.replica, "two"); break;
      default: break;
    }
    if (round == 20) relay.drop_frames(3);
    if (round == 30) relay.duplicate_frames(4);
    if (round == 40) {  // a browser goes away and comes back
      one.hang_up();
      one.connect(relay);
    }
    for (int i = 0; i < 3; ++i) {
      poll();
      for (WebPeer* w : webs) w->step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Quiet: greetings heal what was lost; then all three hold the same records, "~lanes" too, which the
  // browsers took from the window's snapshot.
  const auto same = [&] {
    const auto& mine = held.at(box.value).state.records;
    return one.replica->state.records == mine && two.replica->state.records == mine;
  };
  for (int i = 0; i < 10 && !same(); ++i) {
    held.at(box.value).hello();
    one.replica->hello();
    two.replica->hello();
    run_until(webs, same, std::chrono::seconds(3));
  }
  EXPECT_TRUE(same());
  for (const auto& line : bridge().log) EXPECT_EQ(line.find("refused a frame"), std::string::npos) << line;
}

}  // namespace
}  // namespace tarnel_fe::bridge::peers_rig
