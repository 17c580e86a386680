// The part document: commit, undo and redo, transactions, checked edits, duplicates and part ids.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "ombric_part/interface.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/memos.hpp"
#include "ombric_sketch/model.hpp"
#include "part_fixture.hpp"

namespace ombric_part::part {
namespace {

using namespace ombric_part::testing;
using feature::FeatureKind;

// A part whose stored results are taken to match every feature.
Part built(Part part) {
  // With first_changed equal to the feature count nothing is marked as changed. Later edits can
  // then only lower it, so a test reads from it the first feature an edit touched.
  part.first_changed = part.state.features.size();
  return part;
}

// A link of `sketch` that drives `entities`.
context::External document_link(std::uint64_t id, std::uint64_t sketch, std::vector<std::uint64_t> entities = {},
                                context::LinkState state = context::LinkState::Live) {
  // Curves and reason stay at their defaults, so a test that needs them fills them in afterwards.
  context::External link;
  link.id = id;
  link.sketch = sketch;
  link.state = state;
  link.entities = std::move(entities);
  return link;
}

// A commit of the state already held must leave the history alone. The undo and redo at the start
// end with one entry on the redo stack, because a commit that wrongly emptied the stack could not
// be noticed if it were empty already.
TEST(Commit, EqualStateChangesNothing) {
  auto part = built(sketch_extrude_fillet());
  part.step(false);
  part.step(true);
  ASSERT_EQ(part.redo.size(), 0u);
  part.step(false);  // one step on the redo stack
  const auto undo = part.undo.size();
  const auto revision = part.revision;
  const auto first = part.first_changed;
  part.commit(part.state);
  EXPECT_EQ(part.undo.size(), undo);
  EXPECT_EQ(part.redo.size(), 1u);
  EXPECT_EQ(part.revision, revision);
  EXPECT_EQ(part.first_changed, first);
}

// The fixture's three features were three commits, hence three undo entries and revision 3. A
// further commit pushes the state it replaces and drops whatever could be redone.
TEST(Commit, RecordsOneStepAndEmptiesRedo) {
  auto part = sketch_extrude_fillet();
  EXPECT_EQ(part.undo.size(), 3u);
  EXPECT_EQ(part.revision, 3u);
  const State before = part.state;
  ASSERT_TRUE(part.step(false));
  EXPECT_EQ(part.redo.size(), 1u);
  State next = part.state;
  next.params["w"] = "4 mm";
  part.commit(next);
  EXPECT_TRUE(part.redo.empty());
  // The entry holds the state as it was just before the commit. One undo had taken the part from
  // three features to two, so two are found here.
  EXPECT_EQ(part.undo.back().state.features.size(), 2u);
  EXPECT_FALSE(part.undo.back().label || part.undo.back().detail);
  // With redo emptied, the fillet that was undone can no longer come back this way.
  EXPECT_FALSE(part.step(true));
  EXPECT_NE(part.state, before);
}

// step(false) undoes and step(true) redoes. On an empty stack either one returns false and leaves
// the revision alone.
TEST(Commit, UndoAndRedoSwapWholeStates) {
  auto empty = Part::new_();
  EXPECT_FALSE(empty.step(false));
  EXPECT_FALSE(empty.step(true));
  EXPECT_EQ(empty.revision, 0u);

  auto part = sketch_extrude_fillet();
  const State three = part.state;
  const auto revision = part.revision;
  ASSERT_TRUE(part.step(false));
  EXPECT_EQ(part.state.features.size(), 2u);
  ASSERT_TRUE(part.step(true));
  EXPECT_EQ(part.state, three);
  // The revision counts moves and not distinct states. An undo followed by a redo ends two higher
  // although the state equals the one at the start.
  EXPECT_EQ(part.revision, revision + 2);
  // Labels travel with the step between the stacks.
  part.undo.back().label = "Add fillet";
  part.undo.back().detail = "edge 4";
  part.step(false);
  EXPECT_EQ(part.redo.back().label, "Add fillet");
  EXPECT_EQ(part.redo.back().detail, "edge 4");
  part.step(true);
  EXPECT_EQ(part.undo.back().label, "Add fillet");
}

// add() stores the canonical form of a kind, so a caller may pass an older form but will not find
// it again in the state.
TEST(Commit, OlderExtrudeAndRevolveFormsAreStoredCanonical) {
  auto part = Part::new_();
  const auto s = part.add("", FeatureKind());
  const std::vector<FeatureKind> older = {
      FeatureKind::Extrude{s, {}, 12.0, feature::Mode::Add},
      FeatureKind::TwistExtrude{s, {}, 12.0, 0.5, feature::Mode::Add},
      FeatureKind::ExtrudeUpTo{},
      FeatureKind::ThinExtrude{},
      FeatureKind::Revolve{},
  };
  for (const auto& kind : older) {
    const auto id = part.add("", kind);
    // index() turns an id into a position in the feature list, and it is dereferenced because the
    // feature was added just above.
    const auto& stored = part.state.features[*part.index(id)].kind;
    EXPECT_EQ(stored, kind.canonical()) << kind.key();
    // The comparison above would also pass if canonical() returned its input unchanged. This check
    // pins the stored kind to one of the two forms with ends.
    EXPECT_TRUE(stored.as<FeatureKind::ExtrudeEnds>() != nullptr || stored.as<FeatureKind::RevolveEnds>() != nullptr)
        << kind.key();
  }
}

// Where first_changed lands after one commit to a part built to the end.
TEST(Commit, FirstChangedFallsToTheFirstFeatureThatChanged) {
  // The part holds the sketch at index 0, the datum at 1, the extrude at 2 with its distance bound
  // to w * 2, and the fillet at 3. With four features, a first_changed of 4 means that nothing has
  // to be built again.
  const auto base = [] {
    auto part = Part::new_();
    part.state.params["w"] = "10 mm";
    part.commit(part.state);
    const auto s = part.add("", FeatureKind());
    part.add("", datum(0));
    auto e = *part.add_bound("", extrude(s), {{"distance", "w * 2"}});
    part.add("", fillet(e, e));
    return built(std::move(part));
  };
  // edit is a plain function pointer, so the lambdas in the table cannot capture anything and work
  // only on the state they are given.
  struct Case {
    const char* what;
    void (*edit)(State&);
    std::size_t first;
  };
  // Parameters count by value. The extrude's distance starts at 20 mm; "11 mm" makes it 22 mm and
  // marks index 2, while "1 cm" is still 10 mm and marks nothing. Switching the unit to inches
  // turns the value of w from 10 into about 0.394, so the extrude is marked although no text
  // changed.
  const Case cases[] = {
      {"the sketch gains a point",
       [](State& s) { s.features.edit(0).kind.as<FeatureKind::Sketch>()->sketch->add_point(1, 2); }, 0},
      {"an equal sketch in a new allocation",
       [](State& s) {
         // The sketch is held through a pointer. Replacing it with an equal copy changes the
         // address but not the content, and the content is what gets compared.
         auto* sk = s.features.edit(0).kind.as<FeatureKind::Sketch>();
         sk->sketch = std::make_unique<ombric_sketch::model::Sketch>(*sk->sketch);
       },
       4},
      {"the fillet's radius", [](State& s) { s.features.edit(3).kind.as<FeatureKind::Blend>()->size = 3; }, 3},
      {"a colour only",
       [](State& s) {
         // A colour does not affect the shape, so on its own it leaves first_changed at the
         // feature count.
         s.features.edit(1).colour = Rgb{200, 10, 10};
       },
       4},
      {"a colour and a size",
       [](State& s) {
         // The colour must not hide the real change beside it: the new offset marks the datum at
         // index 1.
         s.features.edit(1).colour = Rgb{200, 10, 10};
         s.features.edit(1).kind.as<FeatureKind::Datum>()->offset = 7;
       },
       1},
      {"a parameter read by the extrude", [](State& s) { s.params["w"] = "11 mm"; }, 2},
      {"a new parameter nobody reads", [](State& s) { s.params["v"] = "1"; }, 4},
      {"the same value in other words", [](State& s) { s.params["w"] = "1 cm"; }, 4},
      {"the length unit, with a parameter in mm", [](State& s) { s.meta.units = feature::LengthUnit::Inch; }, 2},
      {"a configuration suppressing the datum",
       [](State& s) {
         // The set names features by id, not by position. The list takes effect only because the
         // configuration is also made active below.
         s.config_suppressed["light"] = {s.features[1].id};
         s.configs["light"] = {};
         s.active_config = "light";
       },
       1},
      {"a configuration setting w",
       [](State& s) {
         // The configuration replaces w with 30 mm while it is active, so the extrude's distance
         // goes from 20 mm to 60 mm without an edit to the part's own parameters.
         s.configs["long"] = {{"w", "30 mm"}};
         s.active_config = "long";
       },
       2},
      {"a link of the sketch", [](State& s) { s.links[1] = document_link(1, s.features[0].id); }, 0},
      {"a feature removed at the end", [](State& s) { s.features.pop_back(); }, 3},
      {"the metadata only", [](State& s) { s.meta.name = "Bracket"; }, 4},
  };
  for (const auto& c : cases) {
    // Each case gets a new part, since first_changed only falls from one commit to the next and an
    // earlier case would hide a later one.
    auto part = base();
    State next = part.state;
    c.edit(next);
    part.commit(next);
    EXPECT_EQ(part.first_changed, c.first) << c.what;
    // The index stays within the new list even when features go away. Removing the last of four
    // gives 3, which is also the new feature count.
    EXPECT_LE(part.first_changed, part.state.features.size()) << c.what;
  }
}

// The equality that decides whether a commit is a step looks through the sketch pointer too, so a
// deep copy with the same content leaves no undo entry.
TEST(Commit, AnEqualSketchInANewAllocationAddsNoStep) {
  auto part = sketch_extrude_fillet();
  State next = part.state;
  auto* sk = next.features.edit(0).kind.as<FeatureKind::Sketch>();
  sk->sketch = std::make_unique<ombric_sketch::model::Sketch>(*sk->sketch);
  const auto undo = part.undo.size();
  part.commit(next);
  EXPECT_EQ(part.undo.size(), undo);
}

// first_change gives the position in the second state of the first feature that differs, or the
// feature count if none does. Here 3 therefore means no change and 0 means the linked sketch.
TEST(FirstChange, InContextLinks) {
  auto part = sketch_extrude_fillet();
  const auto sketch = part.state.features[0].id;
  State a = part.state;
  a.links[4] = document_link(4, sketch, {1, 2});
  State b = a;
  EXPECT_EQ(first_change(a, b), 3u);
  b.links[4].state = context::LinkState::Broken;  // status alone is not a change
  b.links[4].reason = "the assembly is gone";
  EXPECT_EQ(first_change(a, b), 3u);
  // The curves do count. The link's status and reason still differ here, but the added curve is
  // what moves the answer from 3 to 0.
  b.links[4].curves.push_back(ombric_sketch::profile::Curve2::Line{{0, 0}, {1, 0}});
  EXPECT_EQ(first_change(a, b), 0u);
  b = a;
  b.links[4].entities = {1};
  EXPECT_EQ(first_change(a, b), 0u);
  b = a;
  // Removing a link is a change to the sketch it drove, even though no link is left in the second
  // state to point at it.
  b.links.clear();
  EXPECT_EQ(first_change(a, b), 0u);
  // A link of a sketch that is no longer in b marks nothing in b.
  b = a;
  // Id 77 belongs to none of the three features, so this new link has no sketch to mark.
  b.links[9] = document_link(9, 77);
  EXPECT_EQ(first_change(a, b), 3u);
}

TEST(FirstChange, ParametersByValue) {
  State a;
  // The one feature reads h, and h cannot be evaluated because it divides by zero. A binding can
  // thus compare as an error as well as a number.
  a.params = {{"w", "10"}, {"h", "w / 0"}};
  a.features.push_back({});
  a.features.edit(0).bindings["distance"] = "h";
  State b = a;
  b.params["w"] = "20";  // h stays an error, but the error names no number
  EXPECT_EQ(first_change(a, b), 1u);
  // Now h evaluates to 20 where the first state has an error, so the feature bound to it differs.
  b.params["h"] = "w";
  EXPECT_EQ(first_change(a, b), 0u);
  b = a;
  b.params.erase("h");  // present on one side only
  EXPECT_EQ(first_change(a, b), 0u);
}

// A failed transaction puts back the state, the next id, the revision and both stacks.
// first_changed is the exception and keeps the lowest value reached on the way.
TEST(Transaction, AFailingBodyLeavesThePartAsItWas) {
  auto part = sketch_extrude_fillet();
  part.step(false);  // something to redo
  // After the undo two features are left, so this sets first_changed to 2. The 0 expected at the
  // end can then only come from the body.
  part = built(std::move(part));
  const State state = part.state;
  const auto next_id = part.next_id;
  const auto redo = part.redo;
  const auto revision = part.revision;
  const auto undo = part.undo.size();
  // The return type is spelled out because the body returns nothing but an error, from which the
  // lambda could not deduce std::expected.
  const auto result = part.transaction([](Part& p) -> std::expected<int, std::string> {
    p.add("Boss", extrude(1));
    // Id 1 is the sketch at index 0. The commit before this one has already emptied the redo
    // stack, so the rollback has to restore redo as well.
    p.set_suppressed(1, true);
    return std::unexpected("the third edit fails");
  });
  EXPECT_EQ(result, std::unexpected(std::string("the third edit fails")));
  EXPECT_EQ(part.state, state);
  EXPECT_EQ(part.next_id, next_id);
  EXPECT_EQ(part.redo, redo);
  EXPECT_EQ(part.revision, revision);
  EXPECT_EQ(part.undo.size(), undo);
  // The suppression of the sketch touched feature 0 on the way.
  EXPECT_EQ(part.first_changed, 0u);
}

// An exception takes the same way back as a returned error, and then goes on to the caller with
// its type unchanged.
TEST(Transaction, AThrowingBodyIsUndoneAndRethrown) {
  auto part = built(sketch_extrude_fillet());
  const State state = part.state;
  const auto next_id = part.next_id;
  const auto revision = part.revision;
  const auto undo = part.undo.size();
  EXPECT_THROW(part.transaction([](Part& p) -> std::expected<void, std::string> {
    p.add("", datum(0));
    // The panic comes after a successful add, so there is a commit and a used id to take back.
    base::panic("broken invariant");
  }),
               base::InternalError);
  EXPECT_EQ(part.state, state);
  EXPECT_EQ(part.next_id, next_id);
  EXPECT_EQ(part.revision, revision);
  EXPECT_EQ(part.undo.size(), undo);
  EXPECT_EQ(part.first_changed, 3u);  // the datum was appended after the three
}

// The body makes three commits, but outside they count as one: one undo entry and one revision.
TEST(Transaction, ABodyOfSeveralCommitsIsOneStep) {
  auto part = sketch_extrude_fillet();
  const State before = part.state;
  const auto revision = part.revision;
  const auto undo = part.undo.size();
  const auto id = part.transaction([](Part& p) -> std::expected<std::uint64_t, std::string> {
    const auto d = p.add("", datum(0));
    // An error from an inner edit is handed on as the body's own result, which would make the
    // transaction roll back.
    if (auto done = p.set_suppressed(d, true); !done) return std::unexpected(done.error());
    return p.add("", datum(d));
  });
  ASSERT_TRUE(id.has_value());
  // The fixture used ids 1 to 3, so the first datum gets 4 and the second 5.
  EXPECT_EQ(*id, 5u);
  EXPECT_EQ(part.undo.size(), undo + 1);
  EXPECT_EQ(part.revision, revision + 1);
  // The entry holds the state from before the body, not one of the states between its commits, so
  // a single undo removes both datums.
  EXPECT_EQ(part.undo.back().state, before);
  part.step(false);
  EXPECT_EQ(part.state, before);
  EXPECT_EQ(part.next_id, 6u);  // ids are not given back
}

// What counts is the state at the end, compared with the state at the start. Suppressing and
// unsuppressing the sketch gives two commits inside, and yet neither the undo stack nor the
// revision has moved afterwards.
TEST(Transaction, ABodyThatChangesNothingAddsNoStep) {
  auto part = sketch_extrude_fillet();
  part.step(false);
  const auto revision = part.revision;
  const auto undo = part.undo.size();
  const auto result = part.transaction([](Part& p) -> std::expected<void, std::string> {
    p.set_suppressed(1, true);
    p.set_suppressed(1, false);
    return {};
  });
  EXPECT_TRUE(result.has_value());
  EXPECT_EQ(part.undo.size(), undo);
  EXPECT_EQ(part.revision, revision);
  EXPECT_TRUE(part.redo.empty());  // the body's commits cleared it
}

// transact() applies the edit, checks the metadata and commits only if the check passes. A refusal
// leaves no undo entry, and its message shows the line feed as an escape.
TEST(Transact, MetadataIsCheckedBeforeTheCommit) {
  auto part = sketch_extrude_fillet();
  const State before = part.state;
  const auto undo = part.undo.size();
  auto refused = part.transact([](State& s) { s.meta.name = "Bracket\n"; });
  EXPECT_EQ(refused, std::unexpected(std::string("\"Bracket\\n\" must be a single line")));
  EXPECT_EQ(part.state, before);
  EXPECT_EQ(part.undo.size(), undo);
  EXPECT_TRUE(part.transact([](State& s) { s.meta.units = feature::LengthUnit::Inch; }).has_value());
  EXPECT_EQ(part.state.meta.units, feature::LengthUnit::Inch);
  EXPECT_EQ(part.undo.size(), undo + 1);
}

// The id is looked up first, so an unknown one returns an error without a step. Id 2 sits at index
// 1, since ids count from 1 here.
TEST(Modify, EditsOneFeatureByItsId) {
  auto part = sketch_extrude_fillet();
  EXPECT_EQ(part.modify(7, [](feature::Feature& f) { f.name = "x"; }), std::unexpected(std::string("no feature #7")));
  EXPECT_EQ(part.undo.size(), 3u);
  ASSERT_TRUE(part.modify(2, [](feature::Feature& f) { f.name = "Boss"; }).has_value());
  EXPECT_EQ(part.state.features[1].name, "Boss");
  EXPECT_EQ(part.undo.size(), 4u);
}

TEST(Modify, RefusesAChangeOfId) {
  auto part = sketch_extrude_fillet();
  const State before = part.state;
  const auto undo = part.undo.size();
  const auto revision = part.revision;
  const auto next_id = part.next_id;
  // The three values are an id another feature has, one that is unused, and zero. All are refused
  // alike, whether or not they would clash.
  for (const std::uint64_t to : {3u, 9u, 0u}) {
    const auto done = part.modify(1, [&](feature::Feature& f) {
      // The name is edited along with the id to show that the whole edit is dropped and not just
      // the change of id.
      f.name = "Renamed";
      f.id = to;
    });
    EXPECT_EQ(done, std::unexpected(std::string("an edit cannot change the id of feature #1"))) << to;
    EXPECT_EQ(part.state, before) << to;
    EXPECT_EQ(part.undo.size(), undo);
    EXPECT_EQ(part.revision, revision);
    EXPECT_EQ(part.next_id, next_id);
  }
  EXPECT_TRUE(part.modify(1, [](feature::Feature& f) { f.id = 1; }).has_value());  // the same id is no change
  EXPECT_EQ(part.undo.size(), undo);
}

TEST(Duplicate, KeepsResultsAndTakesAFreshIdentity) {
  auto part = built(sketch_extrude_fillet());
  // The results, the report and the evaluated count are filled in by hand, without a rebuild, so
  // that the copy shows which are kept and which go back to their defaults.
  part.results.resize(3);
  part.results[1].feature_id = 2;
  part.report.rebuilt = {1, 2, 3};
  part.evaluated = 3;
  const auto copy = part.duplicate();
  EXPECT_EQ(copy.results.size(), 3u);
  EXPECT_EQ(copy.results[1].feature_id, 2u);
  // The copy points at the same memos object as the source, not at one with equal content.
  EXPECT_EQ(copy.memos, part.memos);
  EXPECT_TRUE(copy.undo.empty() && copy.redo.empty());
  EXPECT_EQ(copy.report, RebuildReport{});
  EXPECT_EQ(copy.evaluated, 0u);
  EXPECT_EQ(copy.next_id, part.next_id);
  // The copy gets a new id, with the source's id as its origin. That adds one to the revision, but
  // the history starts empty.
  EXPECT_EQ(copy.revision, part.revision + 1);
  EXPECT_EQ(copy.first_changed, 3u);  // metadata does not touch the features
  EXPECT_EQ(copy.state.meta.from, part.state.meta.id);
  EXPECT_NE(copy.state.meta.id, part.state.meta.id);
  EXPECT_EQ(copy.state.features, part.state.features);
}

// The next id is taken as given and not worked out from the features. A caller must pass one above
// the ids in use, as 9 is above 4 here.
TEST(FromState, StartsUnbuiltWithoutHistory) {
  State state;
  state.features.resize(2);
  state.features.edit(1).id = 4;
  const auto part = Part::from_state(state, 9);
  EXPECT_EQ(part.state, state);
  EXPECT_EQ(part.next_id, 9u);
  EXPECT_EQ(part.first_changed, 0u);
  EXPECT_EQ(part.revision, 0u);
  ASSERT_NE(part.memos, nullptr);
  EXPECT_TRUE(part.memos->memos.previews.empty());
  const auto fresh = Part::new_();
  EXPECT_EQ(fresh.next_id, 1u);
  EXPECT_EQ(fresh.state.meta.units, feature::LengthUnit::Millimeter);
  EXPECT_FALSE(fresh.state.meta.material || fresh.state.meta.from || fresh.state.rollback);
  EXPECT_EQ(fresh.state.next_link_id, 0u);
}

// Undo restores the older state, but a link in it takes over the curves and status of the current
// link with the same id. This happens only if both drive the same entities, and a restored link
// that is locked keeps its own status.
TEST(UndoLinks, KeptCurvesAndStatusOutliveUndo) {
  auto part = sketch_extrude_fillet();
  const auto sketch = part.state.features[0].id;
  State with = part.state;
  with.links[1] = document_link(1, sketch, {5});
  with.links[2] = document_link(2, sketch, {6}, context::LinkState::Locked);
  with.links[3] = document_link(3, sketch, {7});
  part.commit(with);
  State seen = part.state;  // the assembly moved: new curves, one link broken, one now locked
  const ombric_sketch::profile::Curve2 curve = ombric_sketch::profile::Curve2::Line{{0, 0}, {2, 0}};
  for (auto& [id, link] : seen.links) link.curves = {curve};
  seen.links[1].state = context::LinkState::Broken;
  seen.links[1].reason = "the face is gone";
  seen.links[3].state = context::LinkState::Locked;
  // The longer entity list is what stops link 3 from passing anything on, since the state to be
  // restored lists only entity 7.
  seen.links[3].entities = {7, 8};
  seen.meta.name = "edited";
  part.commit(seen);
  ASSERT_TRUE(part.step(false));
  const auto& links = part.state.links;
  // The name is back to empty, which shows that the undo took place and that the curves below were
  // carried over on purpose.
  EXPECT_EQ(part.state.meta.name, "");
  EXPECT_EQ(links.at(1).curves.size(), 1u);
  EXPECT_EQ(links.at(1).state, context::LinkState::Broken);
  EXPECT_EQ(links.at(1).reason, "the face is gone");
  EXPECT_EQ(links.at(2).curves.size(), 1u);  // a locked link keeps its status but takes the curves
  EXPECT_EQ(links.at(2).state, context::LinkState::Locked);
  EXPECT_TRUE(links.at(3).curves.empty());  // other entities: nothing carried
  EXPECT_EQ(links.at(3).state, context::LinkState::Live);
  // A locked current link counts as live.
  State relock = part.state;
  relock.links[1].state = context::LinkState::Locked;
  relock.meta.name = "again";
  part.commit(relock);
  part.step(false);
  // The restored state had link 1 broken and the state left behind had it locked. The status
  // carried over is neither of these but live.
  EXPECT_EQ(part.state.links.at(1).state, context::LinkState::Live);
}

// SplitMix64 finaliser and rotation, written out from their definitions.
std::uint64_t splitmix(std::uint64_t z) {
  // The increment that normally precedes this mixing is not added here, so callers add GAMMA
  // themselves. The products wrap modulo 2 to the 64, which is defined for unsigned integers.
  z ^= z >> 30;
  z *= 0xBF58476D1CE4E5B9ull;
  z ^= z >> 27;
  z *= 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
// n must lie between 1 and 63, because a shift by the full 64 bits is undefined. The callers pass
// 35.
std::uint64_t rotr(std::uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

TEST(PartIds, MixSeedClockAndCounter) {
  constexpr std::uint64_t GAMMA = 0x9E3779B97F4A7C15ull;
  const std::uint64_t seed = 0x0123456789abcdefull;
  const std::uint64_t t = 1'700'000'000'123'456'789ull;
  const std::uint64_t c = 41;
  // The mixing is chained: the clock is folded into the seed, and that result is rotated and
  // folded into the counter. Each of the three inputs thus reaches the final bits.
  const std::uint64_t a = splitmix((seed + GAMMA) ^ rotr(t, 35));
  const std::uint64_t id = splitmix((c + GAMMA) ^ rotr(a, 35));
  EXPECT_EQ(interface::part_id_bits(seed, t, c), id);
  EXPECT_EQ(interface::part_id_bits(0, 0, 0), splitmix(GAMMA ^ rotr(splitmix(GAMMA), 35)));
  // The text is lowercase hex padded with zeros, so its length is 16 whatever the value.
  EXPECT_EQ(interface::part_id_text(0xabcull), "0000000000000abc");
  EXPECT_EQ(interface::part_id_text(id).size(), 16u);
  // Same nanosecond, next counter value: a different id.
  EXPECT_NE(interface::part_id_bits(seed, t, c + 1), id);
}

TEST(PartIds, DistinctAcrossThreads) {
  constexpr int THREADS = 8;
  constexpr int EACH = 12'500;
  std::vector<std::vector<std::string>> made(THREADS);
  std::vector<std::thread> workers;
  for (int k = 0; k < THREADS; ++k) {
    // The outer vector has its full size before a thread starts, and each thread writes only to
    // its own entry, so no lock is needed. k is captured by value because the loop goes on
    // changing it.
    workers.emplace_back([&made, k] {
      made[k].reserve(EACH);
      for (int i = 0; i < EACH; ++i) made[k].push_back(interface::new_part_id());
    });
  }
  // The lists are read only after every thread has been joined.
  for (auto& w : workers) w.join();
  std::set<std::string> all;
  for (const auto& list : made) {
    for (const auto& id : list) {
      ASSERT_EQ(id.size(), 16u);
      ASSERT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
      all.insert(id);
    }
  }
  // A set drops repeats, so it reaches 8 * 12,500 = 100,000 entries only if no two threads, and no
  // two calls in one thread, made the same id.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(THREADS * EACH));
}

TEST(Meta, CheckRefusesTheFirstFault) {
  struct Case {
    const char* what;
    interface::Meta meta;
    std::optional<std::string> refusal;
  };
  // Each case starts from metadata that passes and spoils a part of it, so the refusal can be
  // traced to the edit in that row.
  const auto with = [](auto edit) {
    interface::Meta m;
    m.name = "Bracket";
    m.material = parts::Material{"PLA", 1.24};
    m.props = {{"colour", "red"}, {"rev", "B"}};
    edit(m);
    return m;
  };
  // The last two rows have two faults each and fix the order of the checks: the name, then the
  // material, then the property values, then the property names. nullopt stands for metadata that
  // passes.
  const Case cases[] = {
      {"sound", with([](auto&) {}), std::nullopt},
      {"empty name and no material", interface::Meta{}, std::nullopt},
      {"name ending in a line feed", with([](auto& m) { m.name = "Bracket\n"; }),
       "\"Bracket\\n\" must be a single line"},
      {"carriage return in the material", with([](auto& m) { m.material->name = "St\reel"; }),
       "\"St\\reel\" must be a single line"},
      {"property value", with([](auto& m) { m.props["rev"] = "B\n\"C\""; }), "\"B\\n\\\"C\\\"\" must be a single line"},
      {"two-word property name", with([](auto& m) { m.props["part number"] = "7"; }),
       "property \u2018part number\u2019 needs a one-word name (letters, digits and _)"},
      {"name before material", with([](auto& m) {
         m.name = "a\rb";
         m.material->name = "x\ny";
       }),
       "\"a\\rb\" must be a single line"},
      {"values before names", with([](auto& m) {
         m.props["9lives"] = "ok";
         m.props["rev"] = "B\n";
       }),
       "\"B\\n\" must be a single line"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.meta.check(), c.refusal) << c.what;
}

TEST(EffectiveParams, ActiveConfigurationLaidOver) {
  State s;
  s.params = {{"w", "10"}, {"h", "w"}};
  // While no configuration applies, the part's own parameters are lent out without a copy. A
  // merged map is made only when there is something to lay over them.
  EXPECT_TRUE(s.effective_params().borrowed());
  s.configs["long"] = {{"w", "20"}, {"extra", "3"}};
  s.active_config = "short";  // not a configuration
  EXPECT_TRUE(s.effective_params().borrowed());
  s.active_config = "long";
  const auto effective = s.effective_params();
  EXPECT_FALSE(effective.borrowed());
  EXPECT_EQ(*effective, (params::Params{{"extra", "3"}, {"h", "w"}, {"w", "20"}}));
  auto part = Part::from_state(s, 1);
  const auto values = part.param_quantities();
  // h has no entry in the configuration, but it is evaluated after the overlay, so it follows w to
  // 20 instead of staying at 10.
  EXPECT_EQ(values.at("h")->value, 20.0);
  EXPECT_EQ(values.at("extra")->value, 3.0);
}

TEST(EffectiveParams, QuantitiesInThePartUnit) {
  State s;
  s.meta.units = feature::LengthUnit::Inch;
  // Lengths come out in the part's unit: 25.4 mm is one inch, so b is 1 + 1 = 2. Angles come out
  // in radians whatever the length unit is, so 90 degrees gives half of pi.
  s.params = {{"a", "1 in"}, {"b", "25.4 mm + a"}, {"c", "90 deg"}};
  const auto values = Part::from_state(s, 1).param_quantities();
  EXPECT_EQ(values.at("a")->value, 1.0);
  EXPECT_NEAR(values.at("b")->value, 2.0, 1e-15);
  EXPECT_EQ(values.at("c")->value, 1.5707963267948966);
}

// A feature is suppressed if its own flag is set or if the active configuration lists its id. A
// list under an inactive configuration has no effect, and an active name with no list suppresses
// nothing.
TEST(Suppression, OwnFlagOrActiveConfiguration) {
  State s;
  s.config_suppressed["light"] = {3};
  EXPECT_TRUE(s.is_suppressed(9, true));
  EXPECT_FALSE(s.is_suppressed(3, false));
  s.active_config = "heavy";
  EXPECT_FALSE(s.is_suppressed(3, false));
  s.active_config = "light";
  EXPECT_TRUE(s.is_suppressed(3, false));
  EXPECT_FALSE(s.is_suppressed(4, false));
}

}  // namespace
}  // namespace ombric_part::part
