// The replica's exchange: duplicates, causal holding with Want, echoes, Hello answers and mismatches, snapshots
// for peers that lack joined history, clock refusals and the bound on held-back changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "replica_fixture.hpp"

namespace {

using namespace replica_fixture;
using ombric_sync::clock::Vector;
using state::Op;

Vector ex_vec(std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> counts) {
  Vector v;
  for (const auto& [r, n] : counts) v.set(r, n);
  return v;
}

wire::Bytes ex_changes(std::vector<wire::Change> changes) {
  return wire::encode(wire::Frame{wire::Frame::Changes{std::move(changes)}});
}

wire::Change ex_change(std::uint64_t replica, std::uint64_t seq, Vector deps, std::uint64_t clock,
                       std::vector<Op> ops) {
  return wire::Change{"peer", "step " + std::to_string(seq), std::move(ops), replica, seq, std::move(deps), clock};
}

Op ex_set(std::string id, std::string field, std::string value) {
  return {Op::Set{std::move(id), std::move(field), std::move(value)}};
}

TEST(ReplicaExchange, LocalChangeIsNumberedStampedAndQueued) {
  replica::Replica a = make(1, 0);
  const auto step = a.apply_local("me", "Width", {ex_set("V width", "v", "12 mm"), ex_set("V depth", "v", "3")});
  ASSERT_TRUE(step);
  EXPECT_EQ(*step, (replica::Step{1, 1}));
  const auto& f = a.state.records.at("V width").fields.at("v");
  EXPECT_EQ(f.value, "12 mm");
  EXPECT_EQ(f.stamp, (state::Stamp{1, 1}));
  EXPECT_EQ(a.state.records.at("V depth").fields.at("v").stamp, (state::Stamp{2, 1}));
  EXPECT_EQ(a.max, 2u);
  EXPECT_EQ(a.vector, ex_vec({{1, 1}}));
  ASSERT_EQ(a.outbox.size(), 1u);
  const auto cs = kind<wire::Frame::Changes>(a.outbox[0]);
  ASSERT_TRUE(cs);
  ASSERT_EQ(cs->changes.size(), 1u);
  EXPECT_EQ(cs->changes[0], a.log.back());
  EXPECT_TRUE(cs->changes[0].deps.counts.empty());
  const replica::Mine* m = a.mine.find(1);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->before, (std::vector<std::optional<std::string>>{"10 mm", std::nullopt}));
  EXPECT_EQ(m->clock, 1u);

  const auto second = a.apply_local("me", "Again", {});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->seq, 2u);
  EXPECT_EQ(a.log.back().deps, ex_vec({{1, 1}}));
  EXPECT_EQ(a.log.back().clock, 3u);
}

TEST(ReplicaExchange, DuplicatesEchoesAndCausalOrder) {
  replica::Replica a = make(1, 0), b = join(a, 2, 1);
  ASSERT_TRUE(a.apply_local("a", "one", {ex_set("V width", "v", "1")}));
  ASSERT_TRUE(a.apply_local("a", "two", {ex_set("V width", "v", "2")}));
  const auto frames = take(a);
  ASSERT_EQ(frames.size(), 2u);

  // The second change waits for the first; a Want with b's vector asks for it.
  replica::Received got = receive(b, frames[1]);
  EXPECT_TRUE(got.applied.empty());
  EXPECT_EQ(b.pending.size(), 1u);
  ASSERT_EQ(b.outbox.size(), 1u);
  const auto want = kind<wire::Frame::Want>(b.outbox[0]);
  ASSERT_TRUE(want);
  EXPECT_EQ(want->replica, 2u);
  EXPECT_EQ(want->vector, Vector{});
  take(b);

  got = receive(b, frames[0]);
  ASSERT_EQ(got.applied.size(), 2u);
  EXPECT_EQ(got.applied[0], (replica::Applied{"a", "one", 1, 1}));
  EXPECT_EQ(got.applied[1], (replica::Applied{"a", "two", 1, 2}));
  EXPECT_TRUE(b.pending.empty());
  EXPECT_TRUE(b.outbox.empty());
  EXPECT_EQ(b.state.records.at("V width").fields.at("v").value, "2");
  EXPECT_EQ(b.state, a.state);
  EXPECT_EQ(b.max, a.max);

  // The same frame again, and a's own changes echoed back to it, land nothing.
  const std::size_t logged = b.log.size();
  EXPECT_TRUE(receive(b, frames[0]).applied.empty());
  EXPECT_TRUE(receive(b, frames[1]).applied.empty());
  EXPECT_EQ(b.log.size(), logged);
  const auto a_state = a.state;
  EXPECT_TRUE(receive(a, frames[1]).applied.empty());
  EXPECT_TRUE(a.pending.empty());
  EXPECT_EQ(a.state, a_state);

  // A change held back twice is kept once.
  replica::Replica c = join(make(1, 0), 3, 2);
  receive(c, frames[1]);
  receive(c, frames[1]);
  EXPECT_EQ(c.pending.size(), 1u);
}

TEST(ReplicaExchange, HelloAnswersAndMismatches) {
  replica::Replica a = make(1, 0), b = join(a, 2, 1);
  ASSERT_TRUE(a.apply_local("a", "one", {ex_set("V width", "v", "1")}));
  take(a);

  // b's Hello is covered by a: a answers with what b lacks and sends no Hello back.
  b.hello();
  const auto hello = take(b);
  ASSERT_EQ(hello.size(), 1u);
  const auto h = kind<wire::Frame::Hello>(hello[0]);
  ASSERT_TRUE(h);
  EXPECT_EQ(*h, (wire::Frame::Hello{"shelf-7", a.version, 2, 1, Vector{}}));
  receive(a, hello[0]);
  auto out = take(a);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(kind<wire::Frame::Changes>(out[0]).has_value());
  ASSERT_TRUE(a.peers.find(2));
  EXPECT_EQ(*a.peers.find(2), Vector{});

  // a's Hello is not covered by b: b answers (nothing to send) and greets back.
  a.hello();
  const auto a_hello = take(a);
  receive(b, a_hello[0]);
  out = take(b);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(kind<wire::Frame::Hello>(out[0]).has_value());

  // Another design or another version: the sentence, nothing queued, nothing recorded.
  struct Case {
    std::string design;
    std::uint64_t version;
    const char* mismatch;
  };
  for (const Case& c :
       {Case{"shelf-8", a.version, "another design"}, Case{"shelf-7", a.version + 1, "another version of this design"},
        Case{"shelf-7x", a.version + 1, "another design"}}) {
    const auto bytes = wire::encode(wire::Frame{wire::Frame::Hello{c.design, c.version, 9, 0, ex_vec({{5, 3}})}});
    const replica::Received got = receive(b, bytes);
    EXPECT_EQ(got.mismatch, c.mismatch) << c.design;
    EXPECT_TRUE(b.outbox.empty());
    EXPECT_FALSE(b.peers.find(9));
  }
}

TEST(ReplicaExchange, WantIsAnsweredWithOneFrameOfWhatIsLacking) {
  replica::Replica a = make(1, 0), b = join(a, 2, 1);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(a.apply_local("a", "s", {ex_set("V width", "v", std::to_string(i))}));
  take(a);
  receive(a, wire::encode(wire::Frame{wire::Frame::Want{2, ex_vec({{1, 1}})}}));
  const auto out = take(a);
  ASSERT_EQ(out.size(), 1u);
  const auto cs = kind<wire::Frame::Changes>(out[0]);
  ASSERT_TRUE(cs);
  ASSERT_EQ(cs->changes.size(), 2u);
  EXPECT_EQ(cs->changes[0].seq, 2u);
  EXPECT_EQ(cs->changes[1].seq, 3u);
  // A peer holding everything is sent nothing.
  receive(a, wire::encode(wire::Frame{wire::Frame::Want{2, ex_vec({{1, 3}})}}));
  EXPECT_TRUE(a.outbox.empty());
  EXPECT_EQ(*a.peers.find(2), ex_vec({{1, 3}}));
}

TEST(ReplicaExchange, SnapshotsForPeersLackingJoinedHistory) {
  replica::Replica a = make(1, 0);
  ASSERT_TRUE(a.apply_local("a", "one", {ex_set("V width", "v", "1")}));
  replica::Replica c = join(a, 3, 2);
  EXPECT_EQ(c.base, ex_vec({{1, 1}}));
  EXPECT_EQ(c.vector, ex_vec({{1, 1}}));
  EXPECT_EQ(c.max, 1u);
  EXPECT_TRUE(c.log.empty());
  EXPECT_EQ(c.state, a.state);
  ASSERT_TRUE(c.apply_local("c", "two", {ex_set("V width", "v", "2")}));
  take(c);

  // A newcomer that holds nothing of a's change gets the whole state, once.
  replica::Replica d = join(make(1, 0), 4, 3);
  d.hello();
  receive(c, take(d)[0]);
  auto out = take(c);
  ASSERT_EQ(out.size(), 1u);  // d lacks nothing c holds, so no Hello back
  const auto snap = kind<wire::Frame::Snapshot>(out[0]);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->vector, ex_vec({{1, 1}, {3, 1}}));
  EXPECT_EQ(snap->state, c.state);
  const replica::Received got = receive(d, out[0]);
  EXPECT_TRUE(got.joined);
  EXPECT_EQ(d.state, c.state);
  EXPECT_EQ(d.vector, c.vector);
  EXPECT_EQ(d.base, c.vector);

  // A peer that holds the joined history gets changes instead.
  receive(c, wire::encode(wire::Frame{wire::Frame::Want{1, ex_vec({{1, 1}})}}));
  out = take(c);
  ASSERT_EQ(out.size(), 1u);
  const auto cs = kind<wire::Frame::Changes>(out[0]);
  ASSERT_TRUE(cs);
  ASSERT_EQ(cs->changes.size(), 1u);
  EXPECT_EQ(cs->changes[0].replica, 3u);

  // A snapshot with nothing new is dropped.
  EXPECT_FALSE(receive(d, c.snapshot()).joined);
}

TEST(ReplicaExchange, ClocksFarAheadAreRefused) {
  constexpr std::uint64_t lead = std::uint64_t{1} << 40;
  replica::Replica a = make(1, 0);
  ASSERT_TRUE(a.apply_local("a", "one", {ex_set("V width", "v", "1")}));
  ASSERT_EQ(a.max, 1u);
  auto snapshot_at = [&](std::uint64_t clock) {
    state::State s;
    s.apply(ex_set("V far", "v", "x"), {clock, 7});
    return wire::encode(wire::Frame{wire::Frame::Snapshot{7, ex_vec({{7, 1}}), s}});
  };
  {
    replica::Replica b = a;
    const replica::Received got = receive(b, snapshot_at(1 + lead + 1));
    EXPECT_EQ(got.refused, replica::refusal());
    EXPECT_EQ(*got.refused,
              "Refused a change from another side: its clock runs far ahead of this design's, so the design stays as "
              "it was");
    EXPECT_FALSE(got.joined);
    EXPECT_EQ(b.state, a.state);
    EXPECT_EQ(b.vector, a.vector);
    EXPECT_TRUE(b.peers.find(7));
  }
  {
    replica::Replica b = a;
    const replica::Received got = receive(b, snapshot_at(1 + lead));
    EXPECT_FALSE(got.refused);
    EXPECT_TRUE(got.joined);
    EXPECT_EQ(b.max, 1 + lead);
  }
  // Changes: the last op's clock counts; refused ones are dropped, the rest of the frame still lands.
  {
    replica::Replica b = a;
    const auto bytes = ex_changes({ex_change(7, 1, {}, lead, {ex_set("V a", "v", "1"), ex_set("V b", "v", "1")}),
                                   ex_change(8, 1, {}, lead + 1, {ex_set("V c", "v", "1")}),
                                   ex_change(9, 1, {}, lead + 2, {ex_set("V d", "v", "1")})});
    const replica::Received got = receive(b, bytes);
    EXPECT_EQ(got.refused, replica::refusal());
    ASSERT_EQ(got.applied.size(), 2u);
    EXPECT_EQ(got.applied[0].replica, 7u);
    EXPECT_EQ(got.applied[1].replica, 8u);
    EXPECT_TRUE(b.pending.empty());
    EXPECT_FALSE(b.state.records.contains("V d"));
  }
}

// Clocks stop at 2^63 whatever the lead, so local stamps cannot run out; a saturated clock fails the local change
// instead of repeating a stamp.
TEST(ReplicaExchange, ClockCeilingAndExhaustion) {
  constexpr std::uint64_t ceiling = std::uint64_t{1} << 63;
  replica::Replica a = make(1, 0);
  a.max = ceiling - 10;
  replica::Received got = receive(a, ex_changes({ex_change(7, 1, {}, ceiling, {ex_set("V a", "v", "1")})}));
  EXPECT_FALSE(got.refused);
  EXPECT_EQ(got.applied.size(), 1u);
  got = receive(
      a, ex_changes({ex_change(7, 2, ex_vec({{7, 1}}), ceiling, {ex_set("V a", "v", "1"), ex_set("V b", "v", "2")})}));
  EXPECT_EQ(got.refused, replica::refusal());
  EXPECT_TRUE(got.applied.empty());

  state::State s;
  s.apply(ex_set("V far", "v", "x"), {ceiling + 1, 7});
  const auto far = wire::encode(wire::Frame{wire::Frame::Snapshot{7, ex_vec({{7, 1}}), s}});
  EXPECT_EQ(receive(a, far).refused, replica::refusal());
  const auto joined = replica::Replica::from_snapshot(3, 0, false, "", 0, far);
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error(), replica::refusal());

  constexpr auto most = std::numeric_limits<std::uint64_t>::max();
  replica::Replica b = make(2, 0);
  b.max = most - 1;
  ASSERT_TRUE(b.apply_local("b", "last", {ex_set("V a", "v", "1")}));
  EXPECT_EQ(b.state.records.at("V a").fields.at("v").stamp, (state::Stamp{most, 2}));
  const replica::Replica before = b;
  const auto again = b.apply_local("b", "tie", {ex_set("V a", "v", "2")});
  ASSERT_FALSE(again);
  EXPECT_FALSE(again.error().empty());
  EXPECT_EQ(b.state, before.state);
  EXPECT_EQ(b.log.size(), before.log.size());
  EXPECT_EQ(b.outbox.size(), before.outbox.size());
  // Absorbing through the exhausted clock fails the same way and leaves the replica as it was.
  const auto absorbed = b.absorb("b", "edit", std::string(design_text) + "V extra 1\n");
  ASSERT_FALSE(absorbed);
  EXPECT_EQ(b.doc, before.doc);
  EXPECT_EQ(b.names, before.names);
}

TEST(ReplicaExchange, PeerLanesOpsAreSkippedKeepingStamps) {
  replica::Replica a = make(1, 0);
  const auto bytes = ex_changes({ex_change(
      7, 1, {}, 50,
      {ex_set("V a", "v", "1"), ex_set("~lanes", "floor", "99"), {Op::Create{"~lanes"}}, ex_set("V b", "v", "2")})});
  const auto lanes = a.state.records.at("~lanes");
  ASSERT_EQ(receive(a, bytes).applied.size(), 1u);
  EXPECT_EQ(a.state.records.at("~lanes"), lanes);
  EXPECT_EQ(a.state.records.at("V a").fields.at("v").stamp, (state::Stamp{50, 7}));
  EXPECT_EQ(a.state.records.at("V b").fields.at("v").stamp, (state::Stamp{53, 7}));
  EXPECT_EQ(a.max, 53u);
  // Its own ops on "~lanes" it does apply.
  ASSERT_TRUE(a.apply_local("a", "floor", {ex_set("~lanes", "floor", "3")}));
  EXPECT_EQ(a.state.records.at("~lanes").fields.at("floor").value, "3");
}

TEST(ReplicaExchange, HeldBackChangesAreBounded) {
  replica::Replica a = make(1, 0);
  constexpr std::uint64_t total = replica::pending_most + 6;
  auto range = [](std::uint64_t from) {
    std::vector<wire::Change> changes;
    for (std::uint64_t s = from; s <= total; ++s)
      changes.push_back(ex_change(7, s, s > 1 ? ex_vec({{7, s - 1}}) : Vector{}, 10 + s, {}));
    return ex_changes(std::move(changes));
  };
  // Changes of replica 7 from seq 2 on, never ready: the first 65,536 wait, the rest are dropped and asked for.
  replica::Received got = receive(a, range(2));
  EXPECT_TRUE(got.applied.empty());
  EXPECT_EQ(a.pending.size(), replica::pending_most);
  EXPECT_EQ(a.pending.back().seq, 1 + replica::pending_most);
  auto out = take(a);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(kind<wire::Frame::Want>(out[0]));

  // The answer brings everything: the first change is ready and still gets in, so the held ones land; the tail
  // is dropped again while the store is full, and asked for once more.
  got = receive(a, range(1));
  EXPECT_EQ(got.applied.size(), 1 + replica::pending_most);
  EXPECT_TRUE(a.pending.empty());
  out = take(a);
  ASSERT_EQ(out.size(), 1u);
  const auto want = kind<wire::Frame::Want>(out[0]);
  ASSERT_TRUE(want);
  EXPECT_EQ(want->vector, ex_vec({{7, 1 + replica::pending_most}}));
  got = receive(a, range(1));
  EXPECT_EQ(got.applied.size(), 5u);
  EXPECT_EQ(a.vector, ex_vec({{7, total}}));
  EXPECT_TRUE(a.outbox.empty());
  // Landed in sequence order.
  for (std::size_t i = 0; i < a.log.size(); ++i) ASSERT_EQ(a.log[i].seq, i + 1);
}

// The spec'd delivery loop written plainly: drop what is held, land the first ready change, moving the last one
// into its place, until none is ready.
void ex_naive_receive(replica::Replica& r, const std::vector<wire::Change>& changes) {
  for (const wire::Change& c : changes) {
    if (r.vector.get(c.replica) >= c.seq || c.replica == r.id) continue;
    if (std::any_of(r.pending.begin(), r.pending.end(),
                    [&](const wire::Change& p) { return p.replica == c.replica && p.seq == c.seq; }))
      continue;
    r.pending.push_back(c);
  }
  for (;;) {
    std::erase_if(r.pending, [&](const wire::Change& c) { return r.vector.get(c.replica) >= c.seq; });
    const auto ready = std::find_if(r.pending.begin(), r.pending.end(), [&](const wire::Change& c) {
      return c.seq == r.vector.get(c.replica) + 1 && r.vector.covers(c.deps);
    });
    if (ready == r.pending.end()) return;
    wire::Change c = std::move(*ready);
    *ready = std::move(r.pending.back());
    r.pending.pop_back();
    r.land(c);
  }
}

// Random causal histories of three authors, arriving shuffled in frames of a few changes: the tracked delivery
// lands the same changes in the same order, and leaves the same pending list, as the plain loop.
TEST(ReplicaExchange, DeliveryOrderMatchesThePlainLoop) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::vector<wire::Change> history;
    std::vector<Vector> after;  // each change's author vector once it was made
    Vector known[3];
    for (int k = 0; k < 60; ++k) {
      const std::size_t a = rng() % 3;
      if (!history.empty()) known[a].merge(after[rng() % after.size()]);
      const std::uint64_t author = 7 + a;
      history.push_back(ex_change(author, known[a].get(author) + 1, known[a], 10 + 2 * k, {ex_set("V a", "v", "x")}));
      known[a].set(author, history.back().seq);
      after.push_back(known[a]);
    }
    std::shuffle(history.begin(), history.end(), rng);
    // Every other seed holds the first changes back to the end, so that they release long runs of landings.
    if (seed % 2 == 0)
      std::stable_partition(history.begin(), history.end(), [](const wire::Change& c) { return c.seq > 1; });
    replica::Replica real = make(1, 0), plain = real;
    std::size_t longest = 0;
    for (std::size_t at = 0; at < history.size();) {
      const std::size_t n = std::min<std::size_t>(1 + rng() % 5, history.size() - at);
      std::vector<wire::Change> frame(history.begin() + static_cast<std::ptrdiff_t>(at),
                                      history.begin() + static_cast<std::ptrdiff_t>(at + n));
      if (rng() % 4 == 0) frame.push_back(history[rng() % (at + n)]);  // a duplicate
      at += n;
      longest = std::max(longest, receive(real, ex_changes(frame)).applied.size());
      ex_naive_receive(plain, frame);
      ASSERT_EQ(real.log, plain.log);
      ASSERT_EQ(real.pending, plain.pending);
    }
    EXPECT_TRUE(real.pending.empty());
    EXPECT_EQ(real.state, plain.state);
    if (seed % 2 == 0) {
      EXPECT_GT(longest, 10u);
    }
  }
}

TEST(ReplicaExchange, BadFramesAndSnapshots) {
  replica::Replica a = make(1, 0);
  const replica::Replica before = a;
  const wire::Bytes junk{'A', 'S', 1, 9};
  const auto got = a.receive(junk);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), wire::bad());
  EXPECT_EQ(a.state, before.state);
  EXPECT_TRUE(a.outbox.empty());

  a.hello();
  const auto hello = take(a);
  auto from = replica::Replica::from_snapshot(2, 1, false, "shelf-7", a.version, hello[0]);
  ASSERT_FALSE(from);
  EXPECT_EQ(from.error(), "That isn't a snapshot");
  from = replica::Replica::from_snapshot(2, 1, false, "shelf-7", a.version, junk);
  ASSERT_FALSE(from);
  EXPECT_EQ(from.error(), wire::bad());

  // Without a "~lanes" header the newcomer starts from "PART 2"; design and version are the given ones.
  state::State s;
  s.apply(ex_set("V a", "v", "1"), {4, 7});
  from = replica::Replica::from_snapshot(2, 1, false, "d", 99,
                                         wire::encode(wire::Frame{wire::Frame::Snapshot{7, ex_vec({{7, 1}}), s}}));
  ASSERT_TRUE(from);
  EXPECT_EQ(from->doc.head, "PART 2");
  EXPECT_EQ(from->design, "d");
  EXPECT_EQ(from->version, 99u);
  EXPECT_EQ(from->state, s);
  EXPECT_EQ(from->max, 4u);
  // A header that does not read for the schema is the parse error.
  s.apply({Op::Create{"~lanes"}}, {});
  s.apply(ex_set("~lanes", "header", "ASSEMBLY 1"), {});
  from =
      replica::Replica::from_snapshot(2, 1, false, "d", 99, wire::encode(wire::Frame{wire::Frame::Snapshot{7, {}, s}}));
  ASSERT_FALSE(from);
  EXPECT_EQ(from.error(), "Expected a PART header");
}

TEST(ReplicaExchange, InstalledReplacesDocAndAddsNames) {
  replica::Replica a = make(1, 0);
  const auto names = a.names;
  EXPECT_EQ(a.installed({{"F 9", "F 9@4"}, {"F 1", "F 1@7"}}, "PART 2\nF 9 x\n"), std::nullopt);
  EXPECT_EQ(a.doc.recs.size(), 1u);
  EXPECT_EQ(a.names.at("F 9"), "F 9@4");
  EXPECT_EQ(a.names.at("F 1"), "F 1@7");
  EXPECT_EQ(a.names.at("F 2"), names.at("F 2"));
  const auto doc = a.doc;
  EXPECT_EQ(a.installed({{"F 30", "x"}}, "ASSEMBLY 1\n"), "Expected a PART header");
  EXPECT_EQ(a.doc, doc);
  EXPECT_FALSE(a.names.contains("F 30"));
}

TEST(ReplicaSmall, ReplacesInPlaceAndKeepsInsertionOrder) {
  replica::Small<std::uint64_t, std::string> m;
  m.put(3, "c");
  m.put(5, "e");
  m.put(3, "C");
  EXPECT_EQ(*m.find(3), "C");
  m.put(1, "a");  // out of order: lookups scan from then on
  m.put(5, "E");
  EXPECT_EQ(m.items(), (std::vector<std::pair<std::uint64_t, std::string>>{{3, "C"}, {5, "E"}, {1, "a"}}));
  EXPECT_EQ(*m.find(1), "a");
  EXPECT_FALSE(m.find(4));
}

}  // namespace
