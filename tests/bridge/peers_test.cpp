// The state sent to browsers: nothing without one, presence slots, designs announced once with a snapshot a
// browser can join from, a design that fails to share, designs no longer shared, screens as whole images and
// as the rows that changed (read back by the receiver's own apply), ended sessions, and who is typing.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "ombric_bridge/doc.hpp"
#include "peers_rig.hpp"
#include "tarnel_fe/bridge/peers.hpp"
#include "tarnel_fe/terminal/proxy.hpp"

namespace tarnel_fe::bridge::peers_rig {
namespace {

namespace bd = ombric_bridge::doc;

using BridgePeers = PeersRig;

std::vector<std::string> channels(const std::vector<Sent>& sent) {
  std::vector<std::string> out;
  for (const auto& s : sent) out.push_back(s.channel);
  return out;
}

TEST_F(BridgePeers, NothingGoesOutWithoutABrowserAndTheMemoryOfWhatWasSentIsDropped) {
  open("Box");
  app.terms.sessions.push_back(fed_session("t1", "hi"));
  b().announced.insert("doc/d99");
  b().sent_screens["t9"] = bt::Screen::blank(1, 1);
  // Only this end, and a browser whose number is this end's own.
  for (const auto& peers : {std::vector<ctl::Peer>{desktop(1)}, std::vector<ctl::Peer>{desktop(3), browser(1)}}) {
    b().link->peers = peers;
    b().send_state(app);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(b().announced.empty());
    EXPECT_TRUE(b().sent_screens.empty());
  }
  // A link that is not open.
  b().link->peers = {browser(2)};
  b().link->state = lk::Waiting{0};
  b().announced.insert("doc/d99");
  b().send_state(app);
  EXPECT_TRUE(b().announced.empty());
  EXPECT_TRUE(shares.empty());
}

TEST_F(BridgePeers, PresenceSlotsGoByArrivalThenNumberAndStopAtFifteen) {
  b().link->peers = {desktop(1), browser(5, 30), browser(9, 10), browser(4, 10)};
  EXPECT_EQ(presence_slots(*b().link), (std::vector<std::pair<std::uint32_t, std::uint8_t>>{{4, 1}, {9, 2}, {5, 3}}));
  // Against a sort of its own over random arrivals: seventeen browsers, fifteen slots, this end never.
  std::mt19937_64 rng(17);
  for (int trial = 0; trial < 50; ++trial) {
    b().link->peers = {desktop(1)};
    std::vector<std::pair<std::uint64_t, std::uint32_t>> want;
    for (std::uint32_t n = 2; n < 19; ++n) {
      const std::uint64_t since = rng() % 5;
      b().link->peers.push_back(browser(n, since));
      want.emplace_back(since, n);
    }
    std::shuffle(b().link->peers.begin(), b().link->peers.end(), rng);
    std::sort(want.begin(), want.end());
    const auto got = presence_slots(*b().link);
    ASSERT_EQ(got.size(), 15u);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, want[i].second);
      EXPECT_EQ(got[i].second, i + 1);
    }
  }
}

TEST_F(BridgePeers, ABrowserKeepsItsSlotWhileItStaysSoNoTwoShareANumberingLane) {
  using Slots = std::vector<std::pair<std::uint32_t, std::uint8_t>>;
  // The first to leave frees its slot; the one after it keeps slot 2, and a newcomer takes the free slot 1.
  b().link->peers = {desktop(1), browser(5, 10), browser(9, 20)};
  b().send_state(app);
  EXPECT_EQ(b().slots, (Slots{{5, 1}, {9, 2}}));
  b().link->peers = {desktop(1), browser(9, 20)};
  b().send_state(app);
  EXPECT_EQ(b().slots, (Slots{{9, 2}}));
  b().link->peers = {desktop(1), browser(9, 20), browser(4, 30)};
  b().send_state(app);
  EXPECT_EQ(b().slots, (Slots{{4, 1}, {9, 2}}));
  // A browser heard of later that joined as early, with a lower number, does not take the slot of one already
  // given it.
  EXPECT_EQ(presence_slots(*b().link, Slots{{9, 1}}), (Slots{{9, 1}, {4, 2}}));
  b().link->peers = {desktop(1), browser(7, 10), browser(3, 10)};
  EXPECT_EQ(presence_slots(*b().link, Slots{{7, 1}}), (Slots{{7, 1}, {3, 2}}));
  // Random arrivals and departures: the slots present are distinct, each browser's slot never changes while it
  // stays, and a browser gets one whenever fewer than fifteen are taken.
  std::mt19937_64 rng(50);
  Slots given;
  std::vector<ctl::Peer> present{desktop(1)};
  std::uint32_t next_peer = 2;
  for (int step = 0; step < 400; ++step) {
    if (present.size() > 1 && rng() % 3 == 0) {
      present.erase(present.begin() + 1 + static_cast<std::ptrdiff_t>(rng() % (present.size() - 1)));
    } else {
      present.push_back(browser(next_peer++, rng() % 4));
    }
    b().link->peers = present;
    const Slots got = presence_slots(*b().link, given);
    std::set<std::uint8_t> distinct;
    for (const auto& [peer, slot] : got) {
      EXPECT_TRUE(distinct.insert(slot).second) << "slot " << int(slot) << " twice at step " << step;
      EXPECT_GE(slot, 1);
      EXPECT_LE(slot, 15);
      for (const auto& [was, old] : given) {
        if (was == peer) {
          EXPECT_EQ(slot, old) << "peer " << peer << " moved at step " << step;
        }
      }
    }
    EXPECT_EQ(got.size(), std::min<std::size_t>(present.size() - 1, 15)) << step;
    given = got;
  }
}

TEST_F(BridgePeers, ADesignIsAnnouncedOnceWithASnapshotABrowserJoinsFrom) {
  const DocId box = open("Box");
  b().link->peers = {desktop(1), browser(5, 30), browser(9, 10)};
  b().send_state(app);
  // Shared once, with an odd replica id from the random bytes, lane 0, as "Mac".
  ASSERT_EQ(shares.size(), 1u);
  EXPECT_EQ(shares[0].doc, box.value);
  EXPECT_EQ(shares[0].replica, 0x1011121314151617u);
  EXPECT_EQ(shares[0].lane, 0);
  EXPECT_EQ(shares[0].author, "Mac");
  const std::string channel = "doc/d" + std::to_string(box.value);
  const auto out = sent();
  ASSERT_EQ(channels(out), (std::vector<std::string>{channel, channel}));
  const auto meta = bd::Meta::decode(out[0].bytes);
  ASSERT_TRUE(meta.has_value());
  const Replica& mine = held.at(box.value);
  EXPECT_EQ(*meta, (bd::Meta{"Box", "part", true, {{9, 1}, {5, 2}}, mine.design, mine.version}));
  ASSERT_EQ(out[1].bytes.at(0), bd::KIND_SNAPSHOT);
  const std::span<const std::uint8_t> snapshot(out[1].bytes.begin() + 1, out[1].bytes.end());
  auto joined = Replica::from_snapshot(77, 2, false, *meta->doc, meta->base, snapshot);
  ASSERT_TRUE(joined.has_value()) << joined.error();
  EXPECT_EQ(joined->state, mine.state);
  EXPECT_EQ(b().shared_docs.at(channel), box.value);
  // Not again, until a resend.
  clock->advance(1);
  b().send_state(app);
  EXPECT_TRUE(sent().empty());
  b().resend = true;
  b().send_state(app);
  EXPECT_EQ(channels(sent()), (std::vector<std::string>{channel, channel}));
  EXPECT_FALSE(b().resend);
  EXPECT_EQ(shares.size(), 1u);
  // No longer shared: one metadata message saying so; shared again: announced afresh.
  const DocId other = open("Other");  // now in front
  b().shares = 1;
  b().send_state(app);
  auto ended = sent();
  const std::string other_channel = "doc/d" + std::to_string(other.value);
  ASSERT_EQ(channels(ended), (std::vector<std::string>{other_channel, other_channel, channel}));
  EXPECT_EQ(bd::Meta::decode(ended[2].bytes), (bd::Meta{"", "part", false, {}, std::nullopt, 0}));
  EXPECT_FALSE(b().shared_docs.contains(channel));
  EXPECT_FALSE(b().announced.contains(channel));
  b().send_state(app);
  EXPECT_TRUE(sent().empty());
  b().shares = 2;
  b().send_state(app);
  EXPECT_EQ(channels(sent()), (std::vector<std::string>{channel, channel}));
}

TEST_F(BridgePeers, TheProgramsBindingSharesTheDesignDocumentAndJoinsFromItsSnapshot) {
  const auto test_random = b().replicas.random;
  b().replicas = Replicas::program();
  b().replicas.random = test_random;
  const DocId box = open("Box");
  b().send_state(app);
  // The design document itself holds the replica now, under the id from the random bytes, lane 0.
  const auto* engine = state::design::design_of(app, box);
  ASSERT_TRUE(engine != nullptr && engine->shared.has_value());
  const Replica& mine = engine->shared->replica;
  EXPECT_EQ(b().replicas.replica(app, box), &mine);
  const auto out = sent();
  ASSERT_EQ(channels(out), (std::vector<std::string>(2, "doc/d" + std::to_string(box.value))));
  const auto meta = bd::Meta::decode(out[0].bytes);
  ASSERT_TRUE(meta.has_value());
  ASSERT_EQ(out[1].bytes.at(0), bd::KIND_SNAPSHOT);
  // Another computer's design document made from that snapshot holds the same records.
  const std::span<const std::uint8_t> snapshot(out[1].bytes.begin() + 1, out[1].bytes.end());
  auto joined = b().replicas.joined(Join{77, 2, "Mac", *meta->doc, meta->base, snapshot});
  ASSERT_TRUE(joined.has_value()) << joined.error();
  ASSERT_TRUE((*joined)->shared.has_value());
  EXPECT_EQ((*joined)->shared->replica.state, mine.state);
  // A frame that does not read is the design's to refuse, not the bridge's.
  const std::vector<std::uint8_t> junk = {0xFF, 0x00, 0x13};
  EXPECT_TRUE(b().replicas.receive(app, box, junk).has_value());
}

TEST_F(BridgePeers, ADesignThatFailsToShareIsToldOnceAndNotTriedAgain) {
  const DocId box = open("Box");
  refuse = "disk full";
  for (int i = 0; i < 3; ++i) {
    clock->advance(1);
    b().send_state(app);
  }
  EXPECT_EQ(shares.size(), 1u);
  EXPECT_EQ(toasts(), (std::vector<std::string>{"Box couldn't be shared: disk full"}));
  EXPECT_EQ(b().unshareable, (std::vector<std::uint64_t>{box.value}));
  EXPECT_TRUE(sent().empty());
  // Without random bytes there is no replica id: nothing is shared (a fixed id would make every side drop
  // the others' changes as its own echoes), and the notice says why.
  refuse.reset();
  random_works = false;
  open("Lid");
  b().send_state(app);
  EXPECT_EQ(shares.size(), 1u);
  EXPECT_EQ(toasts().back(), "Lid couldn't be shared: " + std::string(kNoReplicaId));
}

TEST_F(BridgePeers, ScreensGoWholeThenAsTheRowsThatChangedAndTheEndOnce) {
  app.terms.sessions.push_back(fed_session("t1", "ab"));
  bt::Screen mirror;  // what the browser keeps
  const auto apply = [&](const Sent& s) {
    EXPECT_EQ(s.channel, "term/t1");
    EXPECT_EQ(bt::Screen::apply(mirror, s.bytes), std::nullopt);
  };
  const auto shown = [&] { return terminal::proxy::screens(app).at(0).second; };
  b().send_state(app);
  auto out = sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].bytes.at(0), bt::KIND_SCREEN);
  apply(out[0]);
  EXPECT_EQ(mirror, shown());
  // Within 0.05 s nothing is considered.
  feed(0, "\r\n\r\nz");
  clock->advance(0.04);
  b().send_state(app);
  EXPECT_TRUE(sent().empty());
  clock->advance(0.011);
  b().send_state(app);
  out = sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].bytes.at(0), bt::KIND_ROWS);
  apply(out[0]);
  EXPECT_EQ(mirror, shown());
  // Unchanged: nothing. Only the cursor moved: kind 2 with no rows.
  clock->advance(1);
  b().send_state(app);
  EXPECT_TRUE(sent().empty());
  feed(0, "\x1b[1;1H");
  clock->advance(1);
  b().send_state(app);
  out = sent();
  ASSERT_EQ(out.size(), 1u);
  ASSERT_GE(out[0].bytes.size(), 18u);
  EXPECT_EQ(out[0].bytes[0], bt::KIND_ROWS);
  const std::size_t title = out[0].bytes[15];
  EXPECT_EQ(out[0].bytes.size(), 16 + title + 2);
  EXPECT_EQ(out[0].bytes[16 + title], 0);
  EXPECT_EQ(out[0].bytes[17 + title], 0);
  apply(out[0]);
  EXPECT_EQ(mirror, shown());
  // A browser asking again (its entry gone) gets the whole screen.
  b().sent_screens.erase("t1");
  clock->advance(1);
  b().send_state(app);
  out = sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].bytes[0], bt::KIND_SCREEN);
  // The session closes: the byte 5 once.
  app.terms.sessions.clear();
  for (int i = 0; i < 2; ++i) {
    clock->advance(1);
    b().send_state(app);
  }
  EXPECT_EQ(sent(), (std::vector<Sent>{{"term/t1", {bt::KIND_ENDED}}}));
  EXPECT_TRUE(b().sent_screens.empty());
}

TEST_F(BridgePeers, TheTypistIsNamedForThreeSecondsAndNeverThisEnd) {
  app.terms.sessions.push_back(fed_session("t1", ""));
  b().link->peers = {desktop(1), browser(2, 0, "Ann's laptop")};
  b().typing_session = "t1";
  b().typing_peer = 2;
  b().typing_at = now();
  EXPECT_EQ(b().typing("t1", now()), "Ann's laptop");
  EXPECT_EQ(b().typing("t2", now()), std::nullopt);
  // The typist goes out with the screen.
  b().send_state(app);
  bt::Screen mirror;
  ASSERT_EQ(bt::Screen::apply(mirror, sent().at(0).bytes), std::nullopt);
  EXPECT_EQ(mirror.typing, 2u);
  EXPECT_EQ(b().typing("t1", now() + 2.999), "Ann's laptop");
  EXPECT_EQ(b().typing("t1", now() + 3.0), std::nullopt);
  clock->advance(3.0);
  b().send_state(app);
  ASSERT_EQ(bt::Screen::apply(mirror, sent().at(0).bytes), std::nullopt);
  EXPECT_EQ(mirror.typing, 0u);
  // A screen from another computer names its own typist; one who left is "Someone"; this end is nobody.
  b().remote_screens["r1"] = bt::Screen::blank(1, 1);
  b().remote_screens["r1"].typing = 7;
  EXPECT_EQ(b().typing("r1", now()), "Someone");
  b().remote_screens["r1"].typing = 1;
  EXPECT_EQ(b().typing("r1", now()), std::nullopt);
  b().typing_at = now();
  b().typing_peer = 1;
  EXPECT_EQ(b().typing("t1", now()), std::nullopt);
  b().link.reset();
  b().typing_peer = 2;
  EXPECT_EQ(b().typing("t1", now()), std::nullopt);
}

}  // namespace
}  // namespace tarnel_fe::bridge::peers_rig
