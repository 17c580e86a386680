// The assembly document: the transaction's no-op rule and refusals, undo, labelled transactions, and
// solver results written back with and without an undo step.
#include <gtest/gtest.h>

#include <set>

#include "base/panic.hpp"
#include "assembly_fixture.hpp"
#include "ombric_assembly/assembly.hpp"

namespace ombric_assembly {
namespace {

using assembly::Assembly;
using assembly::State;
using model::MateKind;

// Two parts (ids 1, 2) joined by distance mate 3.
Assembly two_parts() {
  // Instances and mates draw ids from one counter, so the three edits take 1, 2 and 3 and leave
  // next at 4. Later tests name mate 3 directly and count on from 4, so adding an edit here would
  // shift their numbers.
  auto a = Assembly::new_();
  EXPECT_EQ(a.insert("", model::Source::part("brk", "Bracket.part"), {}), 1u);
  EXPECT_EQ(a.insert("", model::Source::part("plt", "Plate.part"), {}), 2u);
  EXPECT_EQ(a.add_mate(fixture::mate_between(0, MateKind::Distance, {1}, {2}, 5.0)), 3u);
  return a;
}

// Everything a refused edit must leave as it was.
struct DocumentMarks {
  State state;
  std::vector<assembly::Step> undo, redo;
  std::uint64_t next, revision;
  std::map<std::uint64_t, kept::CheckResult> check_results;

  // Every field is copied by value, so later edits of the document cannot reach the marks. The id
  // counter and the revision are included because a refusal must not use up an id or look like a
  // change.
  explicit DocumentMarks(const Assembly& a)
      : state(a.state), undo(a.undo), redo(a.redo), next(a.next), revision(a.revision), check_results(a.check_results) {}
  void expect_same(const Assembly& a) const {
    EXPECT_EQ(a.state, state);
    EXPECT_EQ(a.undo, undo);
    EXPECT_EQ(a.redo, redo);
    EXPECT_EQ(a.next, next);
    EXPECT_EQ(a.revision, revision);
    EXPECT_EQ(a.check_results, check_results);
  }
};

TEST(Document, NewHasAFreshIdAndNothingElse) {
  const auto a = Assembly::new_();
  const auto b = Assembly::new_();
  EXPECT_EQ(a.state.id.size(), 16u);
  EXPECT_EQ(a.state.id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a.state.id, b.state.id);
  // Comparing with a default State that differs in its id alone makes the test fail if a new
  // document starts with anything else filled in.
  auto expected = State{};
  expected.id = a.state.id;
  EXPECT_EQ(a.state, expected);
  EXPECT_EQ(a.next, 1u);
  EXPECT_EQ(a.revision, 0u);
}

TEST(Document, SameValueEditRecordsNoStep) {
  auto a = two_parts();
  // The three edits of two_parts already left steps behind; clearing them lets the counts below
  // speak for set_fixed alone.
  a.undo.clear();
  const auto revision = a.revision;
  ASSERT_TRUE(a.set_fixed(1, true));  // the first instance is fixed already
  EXPECT_TRUE(a.undo.empty());
  EXPECT_EQ(a.revision, revision);
  ASSERT_TRUE(a.set_fixed(1, false));
  EXPECT_EQ(a.undo.size(), 1u);
  EXPECT_EQ(a.revision, revision + 1);
}

TEST(Document, RefusedOrThrowingEditsLeaveTheDocument) {
  auto a = two_parts();
  ASSERT_TRUE(a.transact_as([](State& s) -> std::expected<void, std::string> {
    // This gives the Long configuration a value for mate 3. It is what makes the edit below fail:
    // a coincident mate without a value is fine in the base state, but with this override applied
    // it would carry 9.0.
    s.configurations["Long"] = {model::Override::Value{3, 9.0}};
    return {};
  }));
  // Written straight into the document so that the marks hold a check result that a refused edit
  // could lose.
  a.check_results[40] = kept::CheckResult{7, {1, 2, 3, 4}, std::nullopt};
  ASSERT_TRUE(a.set_name("Robot"));
  ASSERT_TRUE(a.undo_edit());  // something on redo
  const DocumentMarks marks(a);
  const auto broken = a.transact_as([](State& s) -> std::expected<void, std::string> {
    s.mates[0].kind = MateKind::Coincident;
    s.mates[0].value.reset();
    return {};
  });
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "configuration `Long`: mate 3: coincident takes no value");
  marks.expect_same(a);

  // The name is already changed when the panic is thrown, so an edit that worked on the live state
  // would leave it half done.
  EXPECT_THROW((void)a.transact_as([](State& s) -> std::expected<void, std::string> {
    s.name = "half done";
    base::panic("lost track");
  }),
               base::InternalError);
  marks.expect_same(a);

  // The refused insert was about to take id 4, as its message shows. The marks then confirm that
  // next did not move on.
  EXPECT_EQ(a.insert("", model::Source::part("x", "a\nb.part"), {}).error(), "instance 4: invalid path");
  marks.expect_same(a);
}

TEST(Document, UndoAndRedoLists) {
  auto a = Assembly::new_();
  EXPECT_FALSE(a.undo_edit());
  // A failed undo does not count as a change, whereas each successful one raises the revision like
  // an edit does: two edits and two undos give 4 further down.
  EXPECT_EQ(a.revision, 0u);
  const auto first = a.state;
  ASSERT_TRUE(a.insert("", model::Source::part("brk", "Bracket.part"), {}));
  ASSERT_TRUE(a.set_name("Robot"));
  EXPECT_EQ(a.revision, 2u);
  ASSERT_TRUE(a.undo_edit());
  ASSERT_TRUE(a.undo_edit());
  EXPECT_EQ(a.state, first);
  EXPECT_EQ(a.redo.size(), 2u);
  EXPECT_EQ(a.redo.back().state.instances.size(), 1u);  // the most recently undone last
  EXPECT_EQ(a.revision, 4u);
  EXPECT_EQ(a.next, 2u);  // ids are never handed out again
  // A new edit after an undo empties redo, since the undone steps no longer follow from the
  // current state.
  ASSERT_TRUE(a.set_name("Other"));
  EXPECT_TRUE(a.redo.empty());
}

TEST(Document, LabelledTransactionKeepsItsTextsAndScratchCounters) {
  auto a = two_parts();
  // The callback edits a scratch assembly whose undo list starts empty, and its return value comes
  // back as the result. The state, the counter and the check results are all carried over on
  // success, so next becomes 4 + 10 = 14.
  const auto made = a.transaction_as("Import", "3 parts", [](Assembly& scratch) -> std::expected<int, std::string> {
    EXPECT_TRUE(scratch.undo.empty());
    scratch.state.name = "Imported";
    scratch.next += 10;
    scratch.check_results[1] = {};
    return 7;
  });
  ASSERT_EQ(made, 7);
  EXPECT_EQ(a.state.name, "Imported");
  EXPECT_EQ(a.undo.back().label, "Import");
  EXPECT_EQ(a.undo.back().detail, "3 parts");
  EXPECT_EQ(a.next, 14u);
  EXPECT_EQ(a.check_results.size(), 1u);
  // Undo moves the step across with its label, so redo can still name what it would bring back.
  ASSERT_TRUE(a.undo_edit());
  EXPECT_EQ(a.redo.back().label, "Import");
}

TEST(Document, TracksOfRemovedMatesGoBeforeTheCheck) {
  auto a = two_parts();
  ASSERT_TRUE(a.transact_as([](State& s) -> std::expected<void, std::string> {
    // The track drives mate 3. Removing the mate has to take the track along while the study
    // itself stays, otherwise the study would point at a mate that is gone.
    s.motion_studies = {model::MotionStudy{"Open", {model::Track{{{0.0, 1.0}}, 3}}, 9, 2.0}};
    return {};
  }));
  ASSERT_TRUE(a.remove_mate(3));
  EXPECT_TRUE(a.state.motion_studies[0].tracks.empty());
}

TEST(Document, SettleWritesOnlyMovesAndRecordsNoStep) {
  auto a = two_parts();
  const auto steps = a.undo.size();
  const auto revision = a.revision;
  model::Frame nudged;
  // A shift of 5e-7 counts as solver noise and is not written, while 2e-6 below counts as a move.
  // The limit lies between the two.
  nudged.o.x = 5e-7;
  solver::Solution near;
  near.placements = {{2, nudged}};
  EXPECT_FALSE(a.settle(near));
  EXPECT_EQ(a.revision, revision);

  solver::Solution moved;
  moved.placements = {{2, model::Frame{}}};
  moved.placements[0].second.o.x = 2e-6;
  EXPECT_TRUE(a.settle(moved));
  EXPECT_EQ(a.state.instances[1].placement.o.x, 2e-6);
  EXPECT_EQ(a.undo.size(), steps);
  EXPECT_EQ(a.revision, revision + 1);

  solver::Solution unknown;
  // The entry for instance 2 is a real move, from 2e-6 back to 0, and comes before the unknown id.
  // The unchanged state shows that nothing is written unless the whole solution fits. settle
  // answers with false where apply gives the reason.
  unknown.placements = {{2, model::Frame{}}, {42, model::Frame{}}};
  const auto before = a.state;
  EXPECT_FALSE(a.settle(unknown));
  EXPECT_EQ(a.state, before);
  EXPECT_EQ(a.apply(unknown).error(), "no instance 42");
  EXPECT_EQ(a.state, before);

  solver::Solution empty_path;
  // The first id of a flexible path names the instance to write to, so a path without ids has no
  // owner.
  empty_path.flexible = {{{}, model::Frame{}}};
  EXPECT_EQ(a.apply(empty_path).error(), "an empty flexible position");
  EXPECT_FALSE(a.settle(empty_path));
}

TEST(Document, FlexiblePositionsStaySortedByPath) {
  auto a = Assembly::new_();
  ASSERT_TRUE(a.insert("", model::Source::Sub{"arm", "arm.assembly", true}, {}));
  model::Frame f;
  f.o.z = 1.0;
  solver::Solution s;
  // The leading 1 picks the instance and is dropped, leaving {7, 2}, {7} and {3}. They arrive out
  // of order and are stored in lexicographic order, where {7} comes before its extension {7, 2}.
  s.flexible = {{{1, 7, 2}, f}, {{1, 7}, f}, {{1, 3}, f}};
  ASSERT_TRUE(a.apply(s));
  const auto paths_of = [](const model::Instance& i) {
    std::vector<model::Path> out;
    for (const auto& [path, frame] : i.flex) out.push_back(path);
    return out;
  };
  EXPECT_EQ(paths_of(a.state.instances[0]), (std::vector<model::Path>{{3}, {7}, {7, 2}}));
  f.o.z = 2.0;
  // The path {7} exists already at index 1, so its frame is replaced in place and the list keeps
  // three entries.
  s.flexible = {{{1, 7}, f}};
  ASSERT_TRUE(a.settle(s));
  EXPECT_EQ(a.state.instances[0].flex[1].second.o.z, 2.0);
  EXPECT_EQ(a.state.instances[0].flex.size(), 3u);

  // A one-id path writes under the empty inner path (which the check then refuses in a transaction).
  auto instances = a.state.instances;
  s.flexible = {{{1}, f}};
  // solved_into works on the copied list, so the document and its check stay out of it. The empty
  // path sorts before all others.
  ASSERT_TRUE(assembly::solved_into(instances, s));
  EXPECT_EQ(paths_of(instances[0]), (std::vector<model::Path>{{}, {3}, {7}, {7, 2}}));
}

TEST(Document, AnchorOfPatternCopies) {
  auto a = two_parts();
  const auto pattern = a.add_pattern(std::vector<std::uint64_t>{2}, model::PatternKind::Linear{{1, 0, 0}, 10.0, 3});
  ASSERT_TRUE(pattern) << pattern.error();
  // The path runs pattern, copy number, seed, then ids inside the seed. The anchor is the seed
  // instance 2 when the path reaches that far; a path that stops at the copy number has no seed to
  // give and falls back to the pattern.
  EXPECT_EQ(a.anchor(model::ConnRef::adhoc({*pattern, 3, 2, 1}, model::Target::Named{"x"})), 2u);
  EXPECT_EQ(a.anchor(model::ConnRef::adhoc({*pattern, 3}, model::Target::Named{"x"})), *pattern);
}

}  // namespace
}  // namespace ombric_assembly
