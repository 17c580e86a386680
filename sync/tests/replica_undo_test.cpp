// Shared undo: own steps written back only where their stamps still stand, conflicts named by natural name,
// redo, labels, the author rules of the stacks, and what peers receive.
#include <gtest/gtest.h>

#include "replica_fixture.hpp"

namespace {

using namespace replica_fixture;
using state::Op;

std::optional<std::string> un_value(const replica::Replica& r, const std::string& id, const std::string& field) {
  return r.state.records.at(id).fields.at(field).value;
}

std::string un_set_width(std::string_view width) {
  std::string t = design_text;
  t.replace(t.find("V width 10 mm"), 13, "V width " + std::string(width));
  return t;
}

replica::Undone un_undo(replica::Replica& r, std::optional<std::string_view> who = std::nullopt) {
  auto u = r.undo(who);
  EXPECT_TRUE(u) << u.error();
  EXPECT_TRUE(u && *u);
  return u && *u ? **u : replica::Undone{};
}

replica::Undone un_redo(replica::Replica& r, std::optional<std::string_view> who = std::nullopt) {
  auto u = r.redo(who);
  EXPECT_TRUE(u) << u.error();
  EXPECT_TRUE(u && *u);
  return u && *u ? **u : replica::Undone{};
}

TEST(ReplicaUndo, UndoRedoRoundTripReachesPeers) {
  replica::Replica a = make(1, 0), b = join(a, 2, 1);
  std::string t = un_set_width("12 mm");
  t += "V extra 1\n";
  ASSERT_TRUE(a.commit("ann", "Width", t));
  settle(a, b);
  EXPECT_EQ(un_value(b, "V width", "v"), "12 mm");

  const replica::Undone u = un_undo(a);
  EXPECT_TRUE(u.applied);
  EXPECT_EQ(u.what, "Width");
  EXPECT_TRUE(u.conflicts.empty());
  EXPECT_EQ(u.seq, 2u);
  EXPECT_EQ(a.log.back().what, "Undo Width");
  EXPECT_EQ(a.log.back().who, "ann");
  EXPECT_EQ(a.mine.find(2)->what, "Width");
  EXPECT_EQ(a.undo_stack, std::vector<std::uint64_t>{});
  EXPECT_EQ(a.redo_stack, std::vector<std::uint64_t>{2});
  EXPECT_EQ(un_value(a, "V width", "v"), "10 mm");
  EXPECT_FALSE(a.state.live("V extra"));  // created by the step, deleted by its undo

  // Peers receive the undo as an ordinary change under its label.
  auto frames = take(a);
  ASSERT_EQ(frames.size(), 1u);
  const replica::Received got = receive(b, frames[0]);
  ASSERT_EQ(got.applied.size(), 1u);
  EXPECT_EQ(got.applied[0].what, "Undo Width");
  EXPECT_EQ(b.state, a.state);

  const replica::Undone r = un_redo(a);
  EXPECT_TRUE(r.applied);
  EXPECT_EQ(r.what, "Width");
  EXPECT_EQ(a.log.back().what, "Width");
  EXPECT_EQ(a.undo_stack, std::vector<std::uint64_t>{3});
  EXPECT_TRUE(a.redo_stack.empty());
  EXPECT_EQ(un_value(a, "V width", "v"), "12 mm");
  EXPECT_TRUE(a.state.live("V extra"));
  EXPECT_EQ(un_value(a, "V extra", "v"), "1");

  // Undoing the redo takes it back again; a field the step created is cleared.
  const replica::Undone again = un_undo(a);
  EXPECT_EQ(again.what, "Width");
  EXPECT_EQ(a.log.back().what, "Undo Width");
  EXPECT_EQ(un_value(a, "V width", "v"), "10 mm");

  // Nothing left: no result, nothing changes.
  ASSERT_TRUE(a.undo());
  EXPECT_FALSE(*a.undo());
}

TEST(ReplicaUndo, OverwrittenByAPeer) {
  replica::Replica a = make(1, 0), b = join(a, 2, 1);
  ASSERT_TRUE(a.commit("ann", "Width", un_set_width("12 mm")));
  settle(a, b);
  ASSERT_TRUE(b.commit("bob", "Width", un_set_width("14 mm")));
  settle(a, b);
  const std::size_t logged = a.log.size();
  const replica::Undone u = un_undo(a);
  EXPECT_FALSE(u.applied);
  EXPECT_EQ(u.what, "Width");
  EXPECT_EQ(u.conflicts, std::vector<std::string>{"V width"});
  EXPECT_TRUE(a.undo_stack.empty());
  EXPECT_TRUE(a.redo_stack.empty());
  EXPECT_EQ(a.log.size(), logged);
  EXPECT_TRUE(a.outbox.empty());
  EXPECT_EQ(un_value(a, "V width", "v"), "14 mm");
}

TEST(ReplicaUndo, InverseCases) {
  // A step that created a feature with a sketch line, then a peer added a field to the line: nothing of what the
  // step created is deleted, and every created record is named.
  {
    replica::Replica a = make(1, 0), b = join(a, 2, 1);
    std::string t = design_text;
    t += "F 30 sketch plane=Right\nS 3\nSKETCH 1\nI 2\nP 1 0 0\n";
    ASSERT_TRUE(a.commit("ann", "Sketch", t));
    settle(a, b);
    const std::string line = path({"F 30@1", "P 1@1"});
    ASSERT_TRUE(b.apply_local("bob", "tag", {{Op::Set{line, "tag", "x"}}}));
    settle(a, b);
    const replica::Inverse inv = a.inverse(1);
    EXPECT_TRUE(inv.ops.empty());
    EXPECT_EQ(inv.conflicts, (std::vector<std::string>{"F 30", path({"F 30", "P 1"})}));
  }
  // Without the peer's edit both go, as Deletes that saw the subtree; "line" and the child's fields are not
  // inverted on their own.
  {
    replica::Replica a = make(1, 0);
    std::string t = design_text;
    t += "F 30 sketch plane=Right\nS 3\nSKETCH 1\nI 2\nP 1 0 0\n";
    ASSERT_TRUE(a.commit("ann", "Sketch", t));
    const replica::Inverse inv = a.inverse(1);
    const std::vector<Op> want{{Op::Delete{"F 30@1", a.state.edits("F 30@1")}},
                               {Op::Delete{path({"F 30@1", "P 1@1"}), a.state.edits(path({"F 30@1", "P 1@1"}))}}};
    EXPECT_EQ(inv.ops, want);
    EXPECT_TRUE(inv.conflicts.empty());
  }
  // A deleted record comes back unless a peer revived or deleted it again.
  {
    replica::Replica a = make(1, 0), b = join(a, 2, 1);
    std::string t = design_text;
    t.erase(t.find("V height 20 mm\n"), 15);
    t.erase(t.find("V width 10 mm\n"), 14);
    ASSERT_TRUE(a.commit("ann", "Delete", t));
    settle(a, b);
    ASSERT_TRUE(b.apply_local("bob", "revive", {{Op::Create{"V width"}}}));
    settle(a, b);
    const replica::Inverse inv = a.inverse(1);
    EXPECT_EQ(inv.ops, std::vector<Op>{{Op::Create{"V height"}}});
    EXPECT_EQ(inv.conflicts, std::vector<std::string>{"V width"});
  }
  // Writes of "line" are never reverted nor reported, even when a peer overwrote them; the words are reverted.
  {
    replica::Replica a = make(1, 0), b = join(a, 2, 1);
    std::string t = design_text;
    t.replace(t.find("d=3"), 3, "d=4");
    ASSERT_TRUE(a.commit("ann", "Hole", t));
    settle(a, b);
    ASSERT_TRUE(b.apply_local("bob", "line", {{Op::Set{"F 5@0", "line", "hole d=9"}}}));
    settle(a, b);
    const replica::Inverse inv = a.inverse(1);
    EXPECT_EQ(inv.ops, (std::vector<Op>{{Op::Set{"F 5@0", "w:d", "3"}}}));
    EXPECT_TRUE(inv.conflicts.empty());
  }
  // An unknown step has no inverse.
  EXPECT_EQ(make(1, 0).inverse(4), replica::Inverse{});
}

std::string un_text(std::string_view width, std::string_view height, bool extra) {
  std::string t = un_set_width(width);
  t.replace(t.find("V height 20 mm"), 14, "V height " + std::string(height));
  if (extra) t += "V extra 1\n";
  return t;
}

TEST(ReplicaUndo, StacksFollowAuthors) {
  replica::Replica a = make(1, 0);
  ASSERT_TRUE(a.commit("ann", "A1", un_text("1", "20 mm", false)));
  ASSERT_TRUE(a.commit("bob", "B1", un_text("1", "2", false)));
  ASSERT_TRUE(a.commit("ann", "A2", un_text("1", "2", true)));
  EXPECT_EQ(a.undo_stack, (std::vector<std::uint64_t>{1, 2, 3}));

  // With a label, only that author's newest entry; without, the newest of all.
  EXPECT_EQ(un_undo(a, "bob").what, "B1");
  EXPECT_EQ(un_value(a, "V height", "v"), "20 mm");
  EXPECT_EQ(a.undo_stack, (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(un_undo(a).what, "A2");
  EXPECT_EQ(a.redo_stack, (std::vector<std::uint64_t>{4, 5}));
  ASSERT_TRUE(a.redo("nobody"));
  EXPECT_FALSE(*a.redo("nobody"));

  // ann's new commit drops ann's redo entries and keeps bob's.
  ASSERT_TRUE(a.commit("ann", "A3", un_text("7", "2", true)));
  EXPECT_EQ(a.redo_stack, std::vector<std::uint64_t>{4});
  EXPECT_EQ(a.mine.find(4)->who, "bob");
  EXPECT_EQ(a.undo_stack, (std::vector<std::uint64_t>{1, 6}));

  // A commit that changes nothing leaves both stacks.
  const auto none = a.commit("bob", "None", un_text("7", "2", true));
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_EQ(a.undo_stack, (std::vector<std::uint64_t>{1, 6}));
  EXPECT_EQ(a.redo_stack, std::vector<std::uint64_t>{4});

  // Entries without a kept step are passed over by undo and dropped by the next commit.
  a.undo_stack.push_back(99);
  a.redo_stack.push_back(98);
  EXPECT_EQ(un_undo(a).what, "A3");
  EXPECT_EQ(a.undo_stack, (std::vector<std::uint64_t>{1, 99}));
  EXPECT_EQ(a.redo_stack, (std::vector<std::uint64_t>{4, 98, 7}));
  ASSERT_TRUE(a.commit("carl", "C1", un_text("5", "2", true)));
  EXPECT_EQ(a.redo_stack, (std::vector<std::uint64_t>{4, 7}));
}

}  // namespace
