// Version vectors and the synced state: the merge cases one by one, and convergence of random op sets
// applied in any order or joined from parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ombric_sync/clock.hpp"
#include "ombric_sync/state.hpp"

namespace {

using ombric_sync::clock::Stamp;
using ombric_sync::clock::Vector;
using ombric_sync::state::Edits;
using ombric_sync::state::Op;
using ombric_sync::state::State;

Op sync_create(std::string id) { return Op{Op::Create{std::move(id)}}; }
Op sync_delete(std::string id, Edits seen) { return Op{Op::Delete{std::move(id), std::move(seen)}}; }
Op sync_set(std::string id, std::string field, std::optional<std::string> value) {
  return Op{Op::Set{std::move(id), std::move(field), std::move(value)}};
}

TEST(SyncState, MergeCases) {
  const std::string kid = std::string("r") + '\x01' + "c";
  {  // A Set the Delete never saw keeps the record alive; one it saw does not.
    State s;
    s.apply(sync_create("r"), {1, 1});
    s.apply(sync_delete("r", {}), {5, 1});
    EXPECT_FALSE(s.live("r"));  // deleted, nothing edited
    s.apply(sync_set("r", "w", "3"), {6, 2});
    EXPECT_TRUE(s.live("r"));
  }
  {
    State s;
    s.apply(sync_create("r"), {1, 1});
    s.apply(sync_set("r", "w", "3"), {4, 2});
    s.apply(sync_delete("r", s.edits("r")), {5, 1});
    EXPECT_FALSE(s.live("r"));
    // The same Set arriving again changes nothing.
    State before = s;
    s.apply(sync_set("r", "w", "9"), {4, 2});
    EXPECT_EQ(s, before);
  }
  {  // A Create older than the presence is ignored; a newer one revives.
    State s;
    s.apply(sync_delete("r", {}), {7, 2});
    s.apply(sync_create("r"), {7, 1});
    EXPECT_FALSE(s.records.at("r").presence->alive);
    s.apply(sync_create("r"), {8, 1});
    EXPECT_TRUE(s.live("r"));
  }
  {  // A Set alone makes a record without presence, not live.
    State s;
    s.apply(sync_set("x", "f", std::nullopt), {3, 1});
    EXPECT_FALSE(s.records.at("x").presence);
    EXPECT_FALSE(s.live("x"));
    EXPECT_FALSE(s.live("nobody"));
    EXPECT_EQ(s.records.at("x").made, (Stamp{3, 1}));
  }
  {  // Edits: own fields, then a deleted child's fields without its presence, then a live child's.
    State s;
    s.apply(sync_create("r"), {1, 1});
    s.apply(sync_set("r", "b", "1"), {2, 1});
    s.apply(sync_set("r", "a", std::nullopt), {3, 1});
    s.apply(sync_create(kid), {4, 1});
    s.apply(sync_set(kid, "f", "v"), {5, 1});
    s.apply(sync_delete(kid, {}), {6, 1});
    s.apply(sync_create(kid + "d"), {7, 1});
    s.apply(sync_create("r2"), {8, 1});  // shares the prefix "r" but is no child
    const Edits want = {{"a", {3, 1}}, {"b", {2, 1}}, {kid + '\x01' + "f", {5, 1}}, {kid + "d", {7, 1}}};
    EXPECT_EQ(s.edits("r"), want);
    EXPECT_EQ(s.records.at("r").stamps(), (Edits{{"a", {3, 1}}, {"b", {2, 1}}}));
    EXPECT_EQ(s.newest(), (Stamp{8, 1}));
  }
  EXPECT_EQ(State{}.newest(), (Stamp{0, 0}));
}

TEST(SyncVector, SetMergeCovers) {
  Vector empty;
  EXPECT_TRUE(empty.covers(empty));
  Vector zero;
  zero.set(4, 0);
  EXPECT_TRUE(empty.covers(zero));
  Vector v;
  v.merge(zero);
  EXPECT_TRUE(v.counts.empty());
  v.set(1, 5);
  v.set(1, 2);  // set overwrites, even downwards
  EXPECT_EQ(v.get(1), 2u);
  EXPECT_FALSE(empty.covers(v));
}

// Against a brute-force pointwise answer over a small id range.
TEST(SyncVector, MergeIsPointwiseMaxAndCoversIsPointwiseAtLeast) {
  std::mt19937_64 rng(7);
  auto random_vector = [&] {
    Vector v;
    for (std::uint64_t r = 0; r < 6; ++r)
      if (rng() % 2) v.set(r, rng() % 4);
    return v;
  };
  for (int i = 0; i < 500; ++i) {
    Vector a = random_vector(), b = random_vector(), c = random_vector();
    Vector ab = a, ba = b;
    ab.merge(b);
    ba.merge(a);
    bool a_covers_b = true;
    for (std::uint64_t r = 0; r < 6; ++r) {
      EXPECT_EQ(ab.get(r), std::max(a.get(r), b.get(r)));
      a_covers_b = a_covers_b && a.get(r) >= b.get(r);
    }
    EXPECT_EQ(a.covers(b), a_covers_b);
    EXPECT_TRUE(ab.covers(a));
    EXPECT_TRUE(ab.covers(b));
    // Same counts either way; entries of count 0 may differ only where set put them.
    for (std::uint64_t r = 0; r < 6; ++r) EXPECT_EQ(ab.get(r), ba.get(r));
    Vector left = ab, right = b;
    left.merge(c);
    right.merge(c);
    Vector right_all = a;
    right_all.merge(right);
    for (std::uint64_t r = 0; r < 6; ++r) EXPECT_EQ(left.get(r), right_all.get(r));
    Vector twice = ab;
    twice.merge(b);
    EXPECT_EQ(twice, ab);
  }
}

struct SyncStamped {
  Op op;
  Stamp stamp;
};

// Ops on parents and U+0001 children, every stamp distinct; a Delete's seen list is the edits of its id
// on the state of everything made so far at that moment.
std::vector<SyncStamped> sync_random_ops(std::mt19937_64& rng, int n) {
  const std::string sep(1, '\x01');
  const std::vector<std::string> ids = {"a", "a" + sep + "x", "a" + sep + "x" + sep + "y", "a" + sep + "z", "b", "ab"};
  const std::vector<std::string> fields = {"f", "g", "pos"};
  State made;
  std::vector<SyncStamped> out;
  for (int i = 0; i < n; ++i) {
    const std::string& id = ids[rng() % ids.size()];
    Stamp stamp{static_cast<std::uint64_t>(i / 3 + 1), rng() % 3 + 1};
    // Distinct: bump the clock where this replica already used it.
    while (std::any_of(out.begin(), out.end(), [&](const SyncStamped& s) { return s.stamp == stamp; })) ++stamp.clock;
    Op op;
    switch (rng() % 4) {
      case 0: op = sync_create(id); break;
      case 1: op = sync_delete(id, made.edits(id)); break;
      case 2: op = sync_set(id, fields[rng() % fields.size()], std::nullopt); break;
      default: op = sync_set(id, fields[rng() % fields.size()], std::to_string(rng() % 100)); break;
    }
    made.apply(op, stamp);
    out.push_back({std::move(op), stamp});
  }
  return out;
}

TEST(SyncState, RandomOrdersAndJoinsConverge) {
  std::mt19937_64 rng(265);
  const std::string sep(1, '\x01');
  for (int round = 0; round < 150; ++round) {
    std::vector<SyncStamped> ops = sync_random_ops(rng, 5 + static_cast<int>(rng() % 40));
    State reference;
    for (const auto& s : ops) reference.apply(s.op, s.stamp);
    for (int order = 0; order < 4; ++order) {
      std::vector<SyncStamped> shuffled = ops;
      for (std::size_t k = 0; k < ops.size() / 3; ++k) shuffled.push_back(ops[rng() % ops.size()]);
      std::shuffle(shuffled.begin(), shuffled.end(), rng);
      State s;
      for (const auto& x : shuffled) s.apply(x.op, x.stamp);
      ASSERT_EQ(s, reference) << "round " << round;
    }
    // Three random parts (overlapping) joined in different groupings and directions.
    State part[3];
    for (const auto& s : ops) {
      unsigned mask = static_cast<unsigned>(rng() % 7) + 1;
      for (int p = 0; p < 3; ++p)
        if (mask & (1u << p)) part[p].apply(s.op, s.stamp);
    }
    State ab = part[0], ba = part[1];
    ab.join(part[1]);
    ba.join(part[0]);
    ASSERT_EQ(ab, ba);
    State ab_c = ab, a_bc = part[0], bc = part[1];
    ab_c.join(part[2]);
    bc.join(part[2]);
    a_bc.join(bc);
    ASSERT_EQ(ab_c, reference);
    ASSERT_EQ(a_bc, reference);
    State self = reference;
    self.join(reference);
    ASSERT_EQ(self, reference);
    for (const std::string& id : std::vector<std::string>{"a", "a" + sep + "x", "a" + sep + "x" + sep + "y", "b", "ab", "none"})
      ASSERT_EQ(ab_c.live(id), reference.live(id));
  }
}

}  // namespace
