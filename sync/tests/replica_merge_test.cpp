// A replica from a design text and the merge of local texts into steps: ids, fields, deletions with what they saw,
// and feature positions, which must stay in text order while moving as few features as a longest ordered run
// allows (checked against a brute-force run).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/hash.hpp"
#include "ombric_sync/frac.hpp"
#include "replica_fixture.hpp"

namespace {

using namespace replica_fixture;
using state::Op;
namespace frac = ombric_sync::frac;

std::vector<Op> mg_ops(const replica::Replica& r) { return r.log.empty() ? std::vector<Op>{} : r.log.back().ops; }

std::string mg_pos(const replica::Replica& r, const std::string& id) {
  return *r.state.records.at(id).fields.at("pos").value;
}

// A part text of plain features, in the given order.
std::string mg_features(const std::vector<int>& numbers) {
  std::string t = "PART 2\n";
  for (const int n : numbers) t += "F " + std::to_string(n) + " box w=" + std::to_string(n) + "\n";
  return t;
}

TEST(ReplicaNew, RecordsIdsPositionsAndVersion) {
  const replica::Replica r = make(5, 3);
  EXPECT_EQ(r.id, 5u);
  EXPECT_EQ(r.lane, 3u);
  EXPECT_EQ(r.design, "shelf-7");
  EXPECT_EQ(r.version, base::hash_bytes(design_text));
  EXPECT_TRUE(r.log.empty());
  EXPECT_TRUE(r.vector.counts.empty());
  EXPECT_EQ(r.max, 0u);
  EXPECT_TRUE(r.outbox.empty());
  EXPECT_EQ(r.state.newest(), state::Stamp{});

  const auto& lanes = r.state.records.at("~lanes");
  EXPECT_EQ(lanes.fields.at("header").value, "PART 2");
  EXPECT_EQ(lanes.fields.at("floor").value, "20");
  EXPECT_TRUE(lanes.presence && lanes.presence->alive);

  // Unique records end "@0"; sketch lines hang under their owner's id; features carry positions.
  EXPECT_EQ(r.names.at("F 1"), "F 1@0");
  EXPECT_EQ(r.names.at(path({"F 1", "L 3"})), path({"F 1@0", "L 3@0"}));
  EXPECT_EQ(r.names.at("V width"), "V width");
  const auto& f1 = r.state.records.at("F 1@0");
  EXPECT_EQ(f1.fields.at("pos").value, "00000001");
  EXPECT_EQ(f1.fields.at("SI").value, "10");
  EXPECT_EQ(f1.fields.at("w:plane").value, "Top");
  EXPECT_EQ(mg_pos(r, "F 5@0"), "00000005");
  EXPECT_FALSE(r.state.records.at("V width").fields.contains("pos"));
  EXPECT_EQ(r.state.records.at(path({"F 4@0", "C 2@0"})).fields.at("v").value, "1 3");

  auto v = replica::Replica::new_(1, 0, false, "PART 2\nNEXT 1\n");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->version, 0xee528c7fa1cdf7f4u);
  EXPECT_EQ(v->design, "");
  EXPECT_EQ(v->state.records.at("~lanes").fields.at("floor").value, "1");
  EXPECT_NE(replica::Replica::new_(1, 0, false, "PART 2\nNEXT 2\n")->version, v->version);
  EXPECT_EQ(replica::Replica::new_(1, 0, false, "PART 3\n")->state.records.at("~lanes").fields.at("floor").value, "1");

  const auto bad = replica::Replica::new_(1, 0, false, "part 2\n");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Expected a PART header");
  // The assembly schema makes no positions.
  const auto as = replica::Replica::new_(1, 0, true, "ASSEMBLY 1\nID a9\nC 1 part\n");
  ASSERT_TRUE(as);
  EXPECT_EQ(as->design, "a9");
  EXPECT_FALSE(as->state.records.at("C 1@0").fields.contains("pos"));
}

TEST(ReplicaNew, PositionsCountInBytes) {
  std::vector<int> n(257);
  for (int i = 0; i < 257; ++i) n[static_cast<std::size_t>(i)] = i + 1;
  const replica::Replica r = make(1, 0, mg_features(n));
  const std::pair<int, const char*> cases[] = {
      {1, "00000001"}, {2, "00000002"}, {255, "000000ff"}, {256, "000001"}, {257, "00000101"}};
  for (const auto& [k, want] : cases) EXPECT_EQ(mg_pos(r, "F " + std::to_string(k) + "@0"), want) << k;
  std::string last;
  for (int k = 1; k <= 257; ++k) {
    const std::string p = mg_pos(r, "F " + std::to_string(k) + "@0");
    EXPECT_LT(last, p) << k;
    last = p;
  }
}

TEST(ReplicaAbsorb, SameTextMakesNoStepAndFieldsDiffer) {
  replica::Replica r = make(1, 0);
  auto same = r.absorb("me", "nothing", design_text);
  ASSERT_TRUE(same);
  EXPECT_FALSE(*same);
  EXPECT_TRUE(r.log.empty());
  EXPECT_TRUE(r.outbox.empty());

  // A changed word, a cleared word, a changed "SI" (ignored) and a new parameter.
  std::string t = design_text;
  t.replace(t.find("depth=5 mode=new"), 16, "depth=6");
  t.replace(t.find("I 10"), 4, "I 11");
  t += "V extra 1\n";
  const auto step = r.absorb("me", "edit", t);
  ASSERT_TRUE(step);
  EXPECT_EQ(**step, (replica::Step{1, 1}));
  EXPECT_EQ(r.log.back().who, "me");
  EXPECT_EQ(r.log.back().what, "edit");
  const std::vector<Op> want{{Op::Set{"F 2@0", "line", "extrude depth=6"}},
                             {Op::Set{"F 2@0", "w:depth", "6"}},
                             {Op::Set{"F 2@0", "w:mode", std::nullopt}},
                             {Op::Create{"V extra"}},
                             {Op::Set{"V extra", "v", "1"}}};
  EXPECT_EQ(mg_ops(r), want);
  EXPECT_EQ(r.names.at("V extra"), "V extra");
  EXPECT_EQ(r.doc, *text::parse(false, t));

  // A parse error changes nothing.
  const auto doc = r.doc;
  const auto bad = r.absorb("me", "bad", "PART2\n");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Expected a PART header");
  EXPECT_EQ(r.doc, doc);
  EXPECT_EQ(r.log.size(), 1u);
}

TEST(ReplicaAbsorb, NewRecordsTakeThisReplicasSuffix) {
  replica::Replica r = make(0x2a, 0);
  std::string t = design_text;
  t.replace(t.find("F 5 hole d=3\n"), 13, "F 5 hole d=3\nF 21 chamfer d=1\nS 3\nSKETCH 1\nI 4\nP 1 2 2\n");
  t.replace(t.find("L 3 1 2\n"), 8, "L 3 1 2\nL 7 2 1\n");
  t.replace(t.find("S 5"), 3, "S 6");
  ASSERT_TRUE(r.absorb("me", "add", t));
  EXPECT_EQ(r.names.at("F 21"), "F 21@2a");
  EXPECT_EQ(r.names.at(path({"F 21", "P 1"})), path({"F 21@2a", "P 1@2a"}));
  EXPECT_EQ(r.names.at(path({"F 1", "L 7"})), path({"F 1@0", "L 7@2a"}));
  const auto& f21 = r.state.records.at("F 21@2a");
  EXPECT_EQ(f21.fields.at("SI").value, "4");  // a new record takes its "SI"
  EXPECT_EQ(f21.fields.at("pos").value, frac::between(std::string_view("00000005"), std::nullopt));
  EXPECT_TRUE(r.state.live(path({"F 1@0", "L 7@2a"})));
}

TEST(ReplicaAbsorb, Deletions) {
  // Deleting a sketch owner with its lines is one Delete whose seen holds the lines' edits.
  {
    replica::Replica r = make(1, 0);
    std::string t = design_text;
    const auto from = t.find("F 4 sketch");
    t.erase(from, t.find("F 5 hole") - from);
    const auto seen = r.state.edits("F 4@0");
    ASSERT_TRUE(r.absorb("me", "delete", t));
    const std::vector<Op> want{{Op::Delete{"F 4@0", seen}}};
    EXPECT_EQ(mg_ops(r), want);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const auto& e) {
      return e.first == path({"F 4@0", "C 2@0", "v"});
    }));
    EXPECT_FALSE(r.state.live("F 4@0"));
    EXPECT_FALSE(write_back(r).text.contains("C 2 1 3"));
  }
  // A line deleted while its owner stays is deleted itself; a parameter is deleted by name.
  {
    replica::Replica r = make(1, 0);
    std::string t = design_text;
    t.erase(t.find("L 3 1 2\n"), 8);
    t.replace(t.find("S 5"), 3, "S 4");
    t.erase(t.find("V width 10 mm\n"), 14);
    ASSERT_TRUE(r.absorb("me", "delete", t));
    const auto ops = mg_ops(r);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].id(), path({"F 1@0", "L 3@0"}));  // natural-name order
    EXPECT_EQ(ops[1].id(), "V width");
    EXPECT_TRUE(std::holds_alternative<Op::Delete>(ops[1].kind));

    // Typed back under the same name: the old id, created again.
    t += "V width 11 mm\n";
    ASSERT_TRUE(r.absorb("me", "back", t));
    const std::vector<Op> want{{Op::Create{"V width"}}, {Op::Set{"V width", "v", "11 mm"}}};
    EXPECT_EQ(mg_ops(r), want);
    EXPECT_TRUE(r.state.live("V width"));
  }
  // A name the replica never knew makes no deletion.
  {
    replica::Replica r = make(1, 0);
    ASSERT_FALSE(r.installed({}, std::string(design_text) + "V ghost 1\n"));
    const auto step = r.absorb("me", "none", design_text);
    ASSERT_TRUE(step);
    EXPECT_FALSE(*step);
  }
}

// A feature deleted on one side stays while a line drawn on it on the other side was unseen; when the side that
// keeps it then deletes that line, the feature must not vanish with it.
TEST(ReplicaAbsorb, AKeptFeatureOutlivesTheLineThatKeptItAlive) {
  replica::Replica a = make(1, 0), b = join(a, 2, 1);
  ASSERT_FALSE(b.installed({}, design_text));
  b.names = a.names;
  std::string drawn = design_text;
  drawn.replace(drawn.find("S 4\nSKETCH 1\nI 5\nP 1 0 0\nC 2 1 3\n"), 30,
                "S 5\nSKETCH 1\nI 5\nP 1 0 0\nC 2 1 3\nL 7 1 1\n");
  ASSERT_TRUE(b.commit("bob", "Line", drawn));
  std::string gone = design_text;
  gone.erase(gone.find("F 4 sketch"), gone.find("F 5 hole") - gone.find("F 4 sketch"));
  ASSERT_TRUE(a.commit("ann", "Delete", gone));
  settle(a, b);
  ASSERT_TRUE(b.state.live("F 4@0"));
  EXPECT_FALSE(b.state.records.at("F 4@0").presence->alive);
  const std::string shown = install(b);
  ASSERT_TRUE(shown.contains("L 7 1 1\n"));

  std::string undrawn = shown;
  undrawn.erase(undrawn.find("L 7 1 1\n"), 8);
  undrawn.replace(undrawn.find("S 5\nSKETCH 1"), 3, "S 4");
  ASSERT_TRUE(b.commit("bob", "Unline", undrawn));
  const auto& ops = b.log.back().ops;
  EXPECT_NE(std::find(ops.begin(), ops.end(), Op{Op::Create{"F 4@0"}}), ops.end());
  EXPECT_TRUE(b.state.live("F 4@0"));
  EXPECT_TRUE(write_back(b).text.contains("F 4 sketch plane=Front\n"));
  settle(a, b);
  EXPECT_EQ(a.state, b.state);
}

TEST(ReplicaAbsorb, MovesChangeOnlyTheMovedPositions) {
  // The last of five moved to the front: only its "pos", to just before the first.
  {
    replica::Replica r = make(1, 0, mg_features({1, 2, 3, 4, 5}));
    ASSERT_TRUE(r.absorb("me", "move", mg_features({5, 1, 2, 3, 4})));
    const std::vector<Op> want{{Op::Set{"F 5@0", "pos", "0000000080"}}};
    EXPECT_EQ(mg_ops(r), want);
  }
  // A swap: the earlier one in the new order keeps its position.
  {
    replica::Replica r = make(1, 0, mg_features({1, 2}));
    ASSERT_TRUE(r.absorb("me", "swap", mg_features({2, 1})));
    const auto ops = mg_ops(r);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].id(), "F 1@0");
    EXPECT_GT(mg_pos(r, "F 1@0"), "00000002");
  }
  // Inserted between two: a position between theirs, nobody else moves.
  {
    replica::Replica r = make(1, 0, mg_features({1, 2, 3}));
    ASSERT_TRUE(r.absorb("me", "insert", mg_features({1, 9, 2, 3})));
    const auto& ops = r.log.back().ops;
    EXPECT_EQ(std::count_if(ops.begin(), ops.end(),
                            [](const Op& o) {
                              const auto* s = std::get_if<Op::Set>(&o.kind);
                              return s && s->field == "pos";
                            }),
              1);
    EXPECT_EQ(mg_pos(r, "F 9@1"), frac::between(std::string_view("00000001"), std::string_view("00000002")));
  }
  // The assembly schema keeps no positions.
  {
    auto r = replica::Replica::new_(1, 0, true, "ASSEMBLY 1\nC 1 a\nC 2 b\n");
    ASSERT_TRUE(r);
    const auto step = r->absorb("me", "swap", "ASSEMBLY 1\nC 2 b\nC 1 a\n");
    ASSERT_TRUE(step);
    EXPECT_FALSE(*step);
  }
}

// Features made at once on two replicas can share a position; one placed between them moves the later one too,
// so that the written order is the text's.
TEST(ReplicaAbsorb, PlacingBetweenFeaturesThatSharePositions) {
  replica::Replica r = make(1, 0, mg_features({1, 2, 3, 4}));
  const auto tie = wire::encode(wire::Frame{
      wire::Frame::Changes{{wire::Change{"peer", "tie", {{Op::Set{"F 3@0", "pos", "00000002"}}}, 7, 1, {}, 5}}}});
  ASSERT_EQ(receive(r, tie).applied.size(), 1u);
  ASSERT_EQ(install(r), "PART 2\nNEXT 5\n" + mg_features({1, 2, 3, 4}).substr(7));
  // Nothing moved: the tie stays, no step.
  const auto same = r.absorb("me", "same", mg_features({1, 2, 3, 4}));
  ASSERT_TRUE(same);
  EXPECT_FALSE(*same);
  ASSERT_TRUE(r.absorb("me", "insert", mg_features({1, 2, 9, 3, 4})));
  std::vector<std::string> order;
  const auto written = text::parse(false, write_back(r).text);
  for (const text::Rec& rec : written->recs) order.push_back(rec.path[0]);
  EXPECT_EQ(order, (std::vector<std::string>{"F 1", "F 2", "F 9", "F 3", "F 4"}));
  EXPECT_EQ(mg_pos(r, "F 4@0"), "00000004");
}

// Random reorderings with features added and removed: after the step, positions rise in text order, and the
// features that kept theirs are as many as the longest run of old positions in order, found by brute force.
TEST(ReplicaAbsorb, PositionsFollowTheLongestOrderedRun) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const int count = 1 + static_cast<int>(rng() % 12);
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i + 1;
    replica::Replica r = make(1, 0, mg_features(order));
    int fresh = 100;
    for (int round = 0; round < 4; ++round) {
      std::vector<int> next = order;
      std::shuffle(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(rng() % (next.size() + 1)), rng);
      if (!next.empty() && rng() % 3 == 0) next.erase(next.begin() + static_cast<std::ptrdiff_t>(rng() % next.size()));
      if (rng() % 2 == 0) next.insert(next.begin() + static_cast<std::ptrdiff_t>(rng() % (next.size() + 1)), fresh++);
      // Old positions of the features that stay, in the new order.
      std::vector<std::pair<int, std::string>> old;
      for (const int n : next)
        if (const auto id = r.names.find("F " + std::to_string(n)); id != r.names.end() && r.state.live(id->second))
          old.emplace_back(n, mg_pos(r, id->second));
      std::vector<std::size_t> run(old.size(), 1);
      std::size_t longest = 0;
      for (std::size_t i = 0; i < old.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j)
          if (old[j].second < old[i].second) run[i] = std::max(run[i], run[j] + 1);
        longest = std::max(longest, run[i]);
      }
      ASSERT_TRUE(r.absorb("me", "order", mg_features(next)));
      std::string last;
      for (const int n : next) {
        const std::string p = mg_pos(r, r.names.at("F " + std::to_string(n)));
        ASSERT_LT(last, p) << "feature " << n;
        last = p;
      }
      std::size_t kept = 0;
      for (const auto& [n, p] : old) kept += mg_pos(r, r.names.at("F " + std::to_string(n))) == p ? 1 : 0;
      EXPECT_EQ(kept, longest) << mg_features(order) << "->\n" << mg_features(next);
      order = next;
    }
  }
}

}  // namespace
