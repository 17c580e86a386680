// Sketch verbs on an open sketch: the list the picks allow and its cache, the tools beyond the bar, the Edit
// rows, and running verbs (arming, copy and cut receipts, a parameter from a dimension, one relation on many
// lines, turning about the picks' centre) as the dispatcher and the bar reach them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "support/sketch_tab.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/slots.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/sketch/verbs.hpp"
#include "tarnel_fe/state/seams.hpp"

namespace sketch_verbs_test {

namespace sk = tarnel_fe::sketch;
namespace ac = tarnel_fe::state::action;
using C = ombric_sketch::model::Constraint;
using ombric_sketch::editor::Selection;
using ombric_sketch::editor::host::Command;
using ombric_sketch::model::Sketch;
using tarnel_fe::testing::SketchTab;

// The tests here share no state: each opens its own SketchTab, draws into it, and writes the picks
// or the focused relation straight into the editor instead of going through pointer events. It
// then either reads what the sk functions offer for that state, or runs a verb and checks what it
// left in the sketch, the undo stack, the history steps and the notes. The small helpers draw a
// line and search a verb list by key, so expectations can speak of labels, keys and order. Order
// matters within a test: picks must be set before a list is read, and baseline counts taken before
// a verb runs.
std::uint64_t line(SketchTab& t, double x1, double y1, double x2, double y2) {
  std::uint64_t id = 0;
  // The edit is a callback, so the new id comes out through the captured reference.
  t.change([&](Sketch& s) { id = s.add_line(x1, y1, x2, y2); });
  return id;
}

// The list's order is kept, so comparing two results checks the order of a menu as well as its
// words.
std::vector<std::string> labels(const std::vector<sk::SketchVerb>& verbs) {
  std::vector<std::string> out;
  for (const auto& v : verbs) out.push_back(v.label);
  return out;
}

// The pointer leads into the caller's vector, so pass a named list that outlives it, never a
// temporary. The first match wins and null means that no verb has the key.
const sk::SketchVerb* keyed(const std::vector<sk::SketchVerb>& verbs, std::string_view key) {
  // A verb's key is optional, and an empty optional never equals a string, so verbs without a key
  // are passed over.
  const auto at = std::ranges::find_if(verbs, [&](const sk::SketchVerb& v) { return v.key == std::string(key); });
  return at == verbs.end() ? nullptr : &*at;
}

// Gives the index of the first verb with the key, or -1 if there is none. A missing key therefore
// sorts before every present one: in an EXPECT_LT the left-hand key should be known to exist,
// which the tests check with keyed first.
std::ptrdiff_t place(const std::vector<sk::SketchVerb>& verbs, std::string_view key) {
  const auto at = std::ranges::find_if(verbs, [&](const sk::SketchVerb& v) { return v.key == std::string(key); });
  return at == verbs.end() ? -1 : at - verbs.begin();
}

// What the window said last: the status line with nothing armed, else the newest notice.
std::string said(SketchTab& t) { return t.note().empty() ? t.last_notice() : t.note(); }

TEST(SketchVerbs, NothingPickedIsEmptyEvenWithAnOlderListCached) {
  SketchTab t;
  const auto a = line(t, 0, 0, 10, 3);
  const auto b = line(t, 0, 5, 10, 9);
  t.editor().selection = {Selection::entity(a), Selection::entity(b)};
  // This read also fills the memo, so the empty result after the picks are cleared is tested
  // against a stored list, not a cold cache.
  ASSERT_FALSE(sk::verbs(t.s()).empty());
  t.editor().selection.clear();
  EXPECT_TRUE(sk::verbs(t.s()).empty());
  // A value being typed empties it too.
  t.editor().selection = {Selection::entity(a)};
  // find_verbs is given only the editor, while the memo sits in the state, so this reads the list
  // without the cache.
  EXPECT_FALSE(sk::find_verbs(t.editor()).empty());
  t.editor().start_dimension(C::Distance{.a = 0, .b = 0, .value = 1.0}, false, 0);
  if (t.editor().dimension_entry()) {
    EXPECT_TRUE(sk::find_verbs(t.editor()).empty());
  }
}

TEST(SketchVerbs, ACacheHitReturnsTheStoredListAndAChangeRecomputesIt) {
  SketchTab t;
  const auto a = line(t, 0, 0, 10, 3);
  const auto b = line(t, 0, 5, 10, 9);
  t.editor().selection = {Selection::entity(a), Selection::entity(b)};
  const auto first = sk::verbs(t.s());
  // The cell is optional and is written through just below, so it has to be filled first.
  ASSERT_TRUE(t.s().sketches.memo.verbs);
  // A marker in the cell shows that the next read did not compute.
  t.s().sketches.memo.verbs->second = {sk::SketchVerb{.why = std::nullopt, .key = std::nullopt, .label = "cached"}};
  // No computed verb is expected to carry this label, so getting it back proves that the stored
  // list was returned as it stood.
  EXPECT_EQ(labels(sk::verbs(t.s())), std::vector<std::string>{"cached"});
  // Each field of the key refills it.
  t.editor().selection = {Selection::entity(b), Selection::entity(a)};
  // The same two lines are picked, only in the other order, and that alone has to miss the cache:
  // the order of the picks counts.
  EXPECT_NE(labels(sk::verbs(t.s())), std::vector<std::string>{"cached"});
  // The miss above replaced the marker, so it is planted again before the next cause of a refill
  // is tried.
  t.s().sketches.memo.verbs->second = {sk::SketchVerb{.why = std::nullopt, .key = std::nullopt, .label = "cached"}};
  // This time the test leaves the picks alone and draws one more line, so the refill has to come
  // from the change in the sketch.
  line(t, 20, 20, 30, 20);
  EXPECT_NE(labels(sk::verbs(t.s())), std::vector<std::string>{"cached"});
}

TEST(SketchVerbs, ARelationBadgeOffersOnlyDelete) {
  SketchTab t;
  const auto a = line(t, 0, 0, 10, 3);
  const auto b = line(t, 0, 5, 10, 9);
  std::uint64_t parallel = 0;
  t.change([&](Sketch& s) { parallel = *s.add_constraint(C::Parallel{.a = a, .b = b}); });
  // Nothing is picked in the selection here: a focused relation alone is enough to decide the
  // list.
  t.editor().focus = parallel;
  const auto verbs = sk::verbs(t.s());
  ASSERT_EQ(verbs.size(), 1u);
  EXPECT_EQ(verbs[0], (sk::SketchVerb{.why = std::nullopt, .key = "\u232b", .label = "Delete"}));
}

TEST(SketchVerbs, APickedDimensionHasItsOwnMenu) {
  SketchTab t;
  std::uint64_t circle = 0;
  std::uint64_t radius = 0;
  std::uint64_t diameter = 0;
  std::uint64_t length = 0;
  const auto a = line(t, 0, 0, 10, 0);
  // The radius and the diameter sit on separate circles, so each round dimension is tested by
  // itself and neither repeats the size of the other.
  t.change([&](Sketch& s) {
    circle = s.add_circle(30, 0, 4);
    const auto other = s.add_circle(60, 0, 3);
    radius = *s.add_constraint(C::Radius{.entity = circle, .value = 4});
    diameter = *s.add_constraint(C::Diameter{.round = other, .value = 6});
    // A distance runs between points, not along a line, so the ids of the line's two ends are
    // needed.
    const auto ends = s.entities[a].points();
    length = *s.add_constraint(C::Distance{.a = ends[0], .b = ends[1], .value = 10});
  });
  const std::vector<std::string> base_menu{"Edit Value\u2026", "Driven \u2194 driving", "Rename\u2026",
                                           "Make Parameter\u2026", "Delete"};
  struct Case {
    std::uint64_t id;
    std::vector<std::string> expected;
  };
  // Inserts at index 2, between the driven toggle and Rename, so a round dimension's menu has six
  // rows where a length has five.
  auto with = [&](std::string extra) {
    auto out = base_menu;
    out.insert(out.begin() + 2, std::move(extra));
    return out;
  };
  for (const Case& c : {Case{radius, with("Show as Diameter")}, Case{diameter, with("Show as Radius")},
                        Case{length, base_menu}}) {
    t.editor().selection.clear();
    t.editor().focus = c.id;
    const auto verbs = sk::verbs(t.s());
    // The whole list is compared, so a row that is added, dropped or moved fails as well as one
    // that is reworded.
    EXPECT_EQ(labels(verbs), c.expected) << c.id;
    EXPECT_EQ(verbs.front().key, "\u23ce");
    EXPECT_EQ(verbs.back().key, "\u232b");
    // An empty why means the verb can run; all the rows must be open for a driving dimension
    // without a formula.
    EXPECT_TRUE(std::ranges::all_of(verbs, [](const auto& v) { return !v.why; }));
  }
  // A driven dimension measures; a formula already names its parameters.
  t.sketch().driven.insert(length);
  t.editor().focus = length;
  // Index 3 is Make Parameter, because a length's menu has no extra row: Edit Value is 0, the
  // driven toggle 1 and Rename 2.
  EXPECT_EQ(sk::find_verbs(t.editor())[3].why, "A driven dimension measures \u00b7 make it driving first (\u2325D)");
  // The dimension is still in the driven set, so this also fixes which reason wins when both
  // apply: the formula's.
  t.sketch().expressions.insert(length, "w");
  EXPECT_EQ(sk::find_verbs(t.editor())[3].why, "It follows a formula already \u00b7 its parameters are in the table");
}

TEST(SketchVerbs, ManyLinesAtOnceAndTheRelationsTheyAlreadyHold) {
  SketchTab t;
  // The lines rise 1, 2 and 3 over a run of 10, so none is level and no two have the same length:
  // neither Horizontal nor Equal holds yet.
  const auto a = line(t, 0, 0, 10, 1);
  const auto b = line(t, 0, 5, 10, 7);
  const auto c = line(t, 0, 9, 10, 12);
  t.editor().selection = {Selection::entity(a), Selection::entity(b), Selection::entity(c)};
  const auto three = sk::verbs(t.s());
  ASSERT_NE(keyed(three, "H"), nullptr);
  EXPECT_EQ(keyed(three, "H")->label, "Horizontal");
  EXPECT_EQ(keyed(three, "H")->why, std::nullopt);
  EXPECT_EQ(keyed(three, "E")->label, "Equal");
  // The many-at-once verbs come before Delete and the keyed families.
  EXPECT_LT(place(three, "H"), place(three, "\u232b"));
  // Already level: the sketch holds it.
  t.change([&](Sketch& s) {
    for (const auto id : {a, b, c}) static_cast<void>(s.add_constraint(C::Horizontal{.line = id}));
  });
  t.editor().selection = {Selection::entity(a), Selection::entity(b), Selection::entity(c)};
  const auto held = sk::verbs(t.s());
  ASSERT_NE(keyed(held, "H"), nullptr);
  // A verb whose relation is already held stays in the list with its reason, instead of vanishing
  // from it.
  EXPECT_EQ(keyed(held, "H")->why, "The sketch already holds this");
  // Two lines are the catalogue's: Collinear on I, before Fix and Delete.
  t.editor().selection = {Selection::entity(a), Selection::entity(b)};
  const auto two = sk::verbs(t.s());
  ASSERT_NE(keyed(two, "I"), nullptr);
  EXPECT_EQ(keyed(two, "I")->label, "Collinear");
  // If K were missing its place would be -1 and this check would fail, so the two comparisons also
  // prove that Fix and Delete are listed.
  EXPECT_LT(place(two, "I"), place(two, "K"));
  EXPECT_LT(place(two, "K"), place(two, "\u232b"));
  // Fix is the fix verb's, never the catalogue's, and nothing is listed twice.
  EXPECT_EQ(std::ranges::count(labels(two), "Fix"), 1);
  auto names = labels(two);
  // adjacent_find compares neighbours only, so duplicates have to be brought together by sorting
  // first.
  std::ranges::sort(names);
  EXPECT_EQ(std::ranges::adjacent_find(names), names.end());
  EXPECT_EQ(std::ranges::count(names, "Angle"), 0);
}

TEST(SketchVerbs, ManyAsksThreeLikeCurvesAndNoPoints) {
  SketchTab t;
  const auto a = line(t, 0, 0, 10, 1);
  const auto b = line(t, 0, 5, 10, 7);
  const auto c = line(t, 0, 9, 10, 12);
  std::uint64_t r1 = 0;
  std::uint64_t r2 = 0;
  std::uint64_t r3 = 0;
  t.change([&](Sketch& s) {
    r1 = s.add_circle(40, 0, 2);
    r2 = s.add_circle(50, 0, 3);
    r3 = s.add_circle(60, 0, 4);
  });
  auto& e = t.editor();
  // Clears before it adds, so each call replaces the picks. The ids keep the order given, and the
  // expected relations below follow that order.
  const auto picks = [&](std::initializer_list<std::uint64_t> ids) {
    e.selection.clear();
    for (const auto id : ids) e.selection.push_back(Selection::entity(id));
  };
  // Two lines take one relation each: both level, not only the first.
  picks({a, b});
  // The result is empty when the key does not apply to these picks; otherwise its second member
  // holds the relations to add.
  const auto two = sk::many(e, "H");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->second, (std::vector<C>{C::Horizontal{a}, C::Horizontal{b}}));
  // Equal through many starts at three picks, unlike Horizontal and Vertical, which already answer
  // for two.
  EXPECT_FALSE(sk::many(e, "E"));
  picks({b, c});
  const auto upright = sk::many(e, "V");
  ASSERT_TRUE(upright);
  EXPECT_EQ(upright->second, (std::vector<C>{C::Vertical{b}, C::Vertical{c}}));
  picks({a});
  EXPECT_FALSE(sk::many(e, "H"));
  picks({a, b, c});
  const auto h = sk::many(e, "H");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->second, (std::vector<C>{C::Horizontal{a}, C::Horizontal{b}, C::Horizontal{c}}));
  picks({r1, r2, r3});
  const auto eq = sk::many(e, "E");
  ASSERT_TRUE(eq);
  // Each later pick is tied to the first one, so three circles need two relations, r1 with r2 and
  // r1 with r3; a third between r2 and r3 would follow from these.
  EXPECT_EQ(eq->second, (std::vector<C>{C::Equal{r1, r2}, C::Equal{r1, r3}}));
  EXPECT_FALSE(sk::many(e, "H"));
  // Two circles and a line make three picks but not three of a kind, so Equal is not offered.
  picks({r1, r2, a});
  EXPECT_FALSE(sk::many(e, "E"));
  picks({a, b, c});
  // The three lines alone were accepted above; one point among the picks is enough to turn the
  // whole set down.
  e.selection.push_back(Selection::point(0));
  EXPECT_FALSE(sk::many(e, "H"));
  EXPECT_FALSE(sk::many(e, "B"));
}

TEST(SketchVerbs, AddingKeepsOnlyWhatTakesFreedomAndRefusesAConflict) {
  SketchTab t;
  const auto a = line(t, 0, 0, 10, 1);
  const auto b = line(t, 0, 5, 10, 7);
  t.change([&](Sketch& s) { static_cast<void>(s.add_constraint(C::Horizontal{.line = a})); });
  // Line a is level already, so its Horizontal adds nothing. Horizontal on b takes a freedom and
  // is kept. With both lines level, Parallel follows from them and is dropped, which leaves one
  // relation out of three.
  const std::vector<C> asked{C::Horizontal{a}, C::Horizontal{b}, C::Parallel{a, b}};
  const auto kept = sk::adding(t.sketch(), asked);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, (std::vector<C>{C::Horizontal{b}}));
  // Line a is held level, so asking for it to be upright as well contradicts a relation in the
  // sketch. That comes back as an error with words for the user, not as an empty list.
  const std::vector<C> fighting{C::Vertical{a}};
  const auto refused = sk::adding(t.sketch(), fighting);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "It would conflict with the sketch's relations or dimensions");
}

TEST(SketchVerbs, ToolsBeyondTheBar) {
  SketchTab t;
  // more answers with one of three things: a string saying why not, an action to run, or nothing
  // for a label it does not know. Anything but a string becomes empty text here, so a tool that is
  // unexpectedly available fails the comparison.
  const auto reason = [&](std::string_view label) {
    const auto m = sk::more(t.s(), label);
    return std::holds_alternative<std::string>(m) ? std::get<std::string>(m) : std::string();
  };
  EXPECT_EQ(reason("Select all"), "The sketch has nothing drawn to select");
  EXPECT_EQ(reason("Mirror"), "Needs entities to mirror \u00b7 none yet");
  EXPECT_EQ(reason("Rotate entities"), "Pick the curves to turn first");
  // Conic can be armed in an empty sketch, whereas Mirror needs something drawn first.
  EXPECT_EQ(sk::more(t.s(), "Conic"), sk::More{ac::Action{ac::Arm{"Conic"}}});
  EXPECT_EQ(sk::more(t.s(), "Close gaps"), sk::More{ac::Action{ac::SketchCommand{"Close gaps"}}});
  EXPECT_EQ(sk::more(t.s(), "Vertical chain"), sk::More{ac::Action{ac::SketchCommand{"Vertical chain"}}});
  EXPECT_TRUE(std::holds_alternative<std::monostate>(sk::more(t.s(), "Lasso")));
  // One line is enough to change the answers for Mirror and Select all from a reason to an action.
  line(t, 0, 0, 10, 0);
  EXPECT_EQ(sk::more(t.s(), "Mirror"), sk::More{ac::Action{ac::Arm{"Mirror"}}});
  EXPECT_EQ(sk::more(t.s(), "Select all"), sk::More{ac::Action{ac::SketchCommand{"Select all"}}});
  EXPECT_EQ(sk::more(t.s(), "Dynamic mirror"), sk::More{ac::Action{ac::SketchCommand{"Dynamic mirror"}}});
  // The menus read the same through the seam.
  const auto tool = t.s().seams.sketch.sketch_more(t.s(), "Polygon");
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->action, std::optional<ac::Action>(ac::Arm{"Polygon"}));
}

TEST(SketchVerbs, EditRowsSayWhyTheyCantRun) {
  SketchTab t;
  auto rows = sk::edit_rows(t.s());
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 5u);
  EXPECT_EQ((*rows)[0].reason, "Pick the curves first");
  EXPECT_EQ((*rows)[2].reason, "Copy curves first (\u2318C)");
  EXPECT_EQ((*rows)[3].reason, "Pick what to delete first");
  EXPECT_EQ((*rows)[4].reason, "Nothing is drawn yet");
  const auto a = line(t, 0, 0, 10, 0);
  t.editor().selection = {Selection::entity(a)};
  rows = sk::edit_rows(t.s());
  // Picking a line puts nothing on the clipboard, so Paste is the one row that must still give a
  // reason.
  EXPECT_TRUE(std::ranges::all_of(*rows, [](const auto& r) { return r.key == "Paste" ? r.reason.has_value() : !r.reason; }));
  t.w->doc().mode = tarnel_fe::state::document::Mode::Part;
  // Outside sketch mode there is no set of rows at all, which differs from five rows that each
  // give a reason.
  EXPECT_FALSE(sk::edit_rows(t.s()));
}

TEST(SketchVerbs, TheEditMenusRowsRunAsTheirVerbs) {
  SketchTab t;
  const auto a = line(t, 0, 0, 10, 0);
  const auto b = line(t, 0, 5, 10, 5);
  t.s().run(ac::SketchEdit{"Select all"});
  EXPECT_EQ(t.editor().selection.size(), 2u);
  t.editor().selection = {Selection::entity(a)};
  t.s().run(ac::SketchEdit{"Delete"});
  EXPECT_FALSE(t.sketch().entities.contains(a));
  // Both lines were selected a moment ago, so the survival of b shows that Delete reads the picks
  // as they are when it runs.
  EXPECT_TRUE(t.sketch().entities.contains(b));
  // With no sketch open the row does nothing and is not refused as a later build's.
  t.w->doc().mode = tarnel_fe::state::document::Mode::Part;
  // Read just before the run, so only that run can make the two values differ.
  const auto refusals = t.s().refusals;
  t.s().run(ac::SketchEdit{"Select all"});
  EXPECT_EQ(t.s().refusals, refusals);
}

TEST(SketchVerbs, RunningAToolOnlyQueuesItsArming) {
  SketchTab t;
  line(t, 0, 0, 10, 0);
  // A copy, not a reference, so the comparison after the verb would show any edit to the sketch.
  const Sketch before = t.sketch();
  // Emptied so that the single entry counted below can only come from run_verb.
  t.s().queue.clear();
  sk::run_verb(t.s(), "Line");
  EXPECT_EQ(t.sketch(), before);
  ASSERT_EQ(t.s().queue.size(), 1u);
  EXPECT_EQ(t.s().queue.front(), ac::Action{ac::Arm{"Line"}});
}

TEST(SketchVerbs, CopyAndCutLeaveTheirReceipt) {
  SketchTab t;
  const auto a = line(t, 0, 0, 10, 0);
  const auto b = line(t, 0, 5, 10, 5);
  t.editor().selection = {Selection::entity(a), Selection::entity(b)};
  sk::run_verb(t.s(), "Copy");
  EXPECT_EQ(t.note(), "Copied 2 curves \u00b7 \u2318V pastes at the pointer");
  EXPECT_TRUE(t.editor().clipboard);
  // Narrowed to one line so that the receipt is tested in the singular too: 2 curves above, 1
  // curve here.
  t.editor().selection = {Selection::entity(a)};
  sk::run_verb(t.s(), "Cut");
  EXPECT_EQ(t.note(), "Cut 1 curve \u00b7 \u2318V pastes at the pointer");
  EXPECT_EQ(t.sketch().entities.get(a), nullptr);
}

TEST(SketchVerbs, HorizontalOnThreeLinesIsOneStepAndOneUndo) {
  SketchTab t;
  const auto a = line(t, 0, 0, 10, 1);
  const auto b = line(t, 0, 5, 10, 7);
  const auto c = line(t, 0, 9, 10, 12);
  sk::note(t.s());
  const std::vector<Selection> picks{Selection::entity(a), Selection::entity(b), Selection::entity(c)};
  t.editor().selection = picks;
  // The undo and step counts are read after the drawing and the note call, so whatever those added
  // is part of the baseline and only the verb shows in the difference.
  const auto undo = t.editor().undo_stack.size();
  const auto steps = t.steps().size();
  // From the bar, as its action.
  t.s().run(ac::SketchCommand{"Horizontal"});
  EXPECT_EQ(t.editor().undo_stack.size(), undo + 1);
  ASSERT_EQ(t.steps().size(), steps + 1);
  EXPECT_EQ(t.steps().back(), "Horizontal");
  // The picks survive the verb, which is what lets the second run below act on the same three
  // lines.
  EXPECT_EQ(t.editor().selection, picks);
  for (const auto id : {a, b, c}) {
    const auto ends = t.sketch().line(id);
    ASSERT_TRUE(ends);
    // The ends are placed by solving, so their heights are compared within a tolerance and not for
    // exact equality.
    EXPECT_NEAR(ends->first.y, ends->second.y, 1e-9) << id;
  }
  // Again: nothing to add, a notice and no step.
  sk::run_verb(t.s(), "Horizontal");
  EXPECT_EQ(t.steps().size(), steps + 1);
  // One ⌘Z takes all three back.
  t.s().run(ac::Undo{});
  EXPECT_EQ(t.editor().undo_stack.size(), undo);
  // Line c was drawn from y 9 to y 12, a rise of 3, so a difference above 1 shows that the undo
  // brought the slope back and did not just drop the relation.
  EXPECT_GT(std::fabs(t.sketch().line(c)->first.y - t.sketch().line(c)->second.y), 1.0);
}

TEST(SketchVerbs, HorizontalOnTwoPickedLinesLevelsBothInOneUndo) {
  SketchTab t;
  const auto a = line(t, 0, 0, 10, 1);
  const auto b = line(t, 0, 5, 10, 7);
  sk::note(t.s());
  t.editor().selection = {Selection::entity(a), Selection::entity(b)};
  const auto undo = t.editor().undo_stack.size();
  t.s().run(ac::SketchCommand{"Horizontal"});
  // Each line gets its own Horizontal, yet the two must go in as a single edit, or one undo would
  // leave a line level.
  EXPECT_EQ(t.editor().undo_stack.size(), undo + 1);
  for (const auto id : {a, b}) {
    const auto ends = t.sketch().line(id);
    ASSERT_TRUE(ends);
    EXPECT_NEAR(ends->first.y, ends->second.y, 1e-9) << id;
  }
  t.s().run(ac::Undo{});
  EXPECT_EQ(t.editor().undo_stack.size(), undo);
  // The lines were drawn with rises of 1 and 2, so 0.5 is below both and well above any solving
  // error.
  for (const auto id : {a, b}) EXPECT_GT(std::fabs(t.sketch().line(id)->first.y - t.sketch().line(id)->second.y), 0.5) << id;
}

TEST(SketchVerbs, MakeParameterProposesANameAndFollowsIt) {
  SketchTab t;
  const auto a = line(t, 0, 0, 10, 0);
  const auto b = line(t, 0, 0, 8, 5);
  std::uint64_t thick = 0;
  std::uint64_t angle = 0;
  t.change([&](Sketch& s) {
    const auto ends = s.entities[a].points();
    thick = *s.add_constraint(C::Distance{.a = ends[0], .b = ends[1], .value = 10});
    s.dimension_names.insert(thick, "Thickness_3");
    // The value is in radians and negative: -0.5236 is -30 degrees. The parameter made from it
    // below must read 30°, without the sign.
    angle = *s.add_constraint(C::Angle{.a = a, .b = b, .value = -0.5235987755982988});
    s.dimension_names.insert(angle, "Angle_2");
  });
  sk::note(t.s());
  t.editor().selection.clear();
  t.editor().focus = thick;
  sk::run_verb(t.s(), "Make Parameter\u2026");
  EXPECT_EQ(t.note(), "thickness_3 is a parameter \u00b7 the dimension follows it \u00b7 Done adds it to the part");
  // The name is the dimension's own in lower case, and the value is stored as text with its unit,
  // so 10 becomes 10 mm.
  EXPECT_EQ(t.session().params.at("thickness_3"), "10 mm");
  ASSERT_NE(t.sketch().expressions.get(thick), nullptr);
  // The dimension's formula is just the parameter's name; this is what makes it follow later
  // changes to the parameter.
  EXPECT_EQ(*t.sketch().expressions.get(thick), "thickness_3");
  EXPECT_EQ(t.steps().back(), "Added parameter thickness_3");
  // An angle's value reads in positive degrees.
  t.editor().selection.clear();
  t.editor().focus = angle;
  sk::run_verb(t.s(), "Make Parameter\u2026");
  EXPECT_EQ(t.note(), "angle_2 is a parameter \u00b7 the dimension follows it \u00b7 Done adds it to the part");
  // Asserted first, because at throws for a missing key and would hide the plain failure.
  ASSERT_TRUE(t.session().params.contains("angle_2"));
  EXPECT_EQ(t.session().params.at("angle_2"), "30\u00b0");

}

TEST(SketchVerbs, TurnAndScaleAboutThePicksCentre) {
  SketchTab t;
  const auto a = line(t, 0, 0, 10, 2);
  const auto b = line(t, 4, 6, 2, -4);
  // With nothing picked there is no centre to turn about, so no command is made.
  EXPECT_FALSE(sk::transform(t.editor(), true, 90));
  t.editor().selection = {Selection::entity(a), Selection::point(0), Selection::entity(b)};
  const auto turn = sk::transform(t.editor(), true, 90);
  ASSERT_TRUE(turn);
  const auto& k = std::get<Command::Transform>(turn->kind);
  // The amount is given in degrees and the command carries radians: 90 becomes half of pi. The
  // flag true means turn.
  EXPECT_EQ(k.transform.angle, 1.5707963267948966);
  EXPECT_EQ(k.transform.scale, 1.0);
  // The centre is the middle of the box round the picks. Line a spans x 0 to 10 and y 0 to 2, line
  // b x 2 to 4 and y -4 to 6; together that is 0 to 10 by -4 to 6, with its middle at (5, 1). The
  // mean of the four ends would be (4, 1) instead.
  EXPECT_EQ(k.transform.centre, (ombric_sketch::model::Vec2{5.0, 1.0}));
  EXPECT_EQ(k.transform.translation, (ombric_sketch::model::Vec2{0.0, 0.0}));
  // With the flag false the same number is a scale factor, and the angle stays 0.
  const auto grow = sk::transform(t.editor(), false, 2.5);
  EXPECT_EQ(std::get<Command::Transform>(grow->kind).transform.angle, 0.0);
  EXPECT_EQ(std::get<Command::Transform>(grow->kind).transform.scale, 2.5);
}

TEST(SketchVerbs, VerbWordsAndOwnWords) {
  struct Case {
    std::string_view label, message, words;
  };
  // The word ends before a bracketed remark or a slash between alternatives; a label with neither
  // comes back whole.
  EXPECT_EQ(sk::verb_word("Coincident (Concentric on two circles)"), "Coincident");
  EXPECT_EQ(sk::verb_word("Mirror / Symmetric"), "Mirror");
  EXPECT_EQ(sk::verb_word("Fix"), "Fix");
  // The verb's own label is cut from the front whatever its case, along with outer blanks and
  // closing full stops. Another verb's label stays, as in the Parallel case, and so does a colon
  // with no space after it, as in Fix:nothing.
  for (const Case& c : {Case{"Horizontal", "  horizontal: The sketch already holds this.. ", "The sketch already holds this"},
                        Case{"Parallel", "Horizontal: held.", "Horizontal: held"},
                        Case{"Fix", "Fix:nothing", "Fix:nothing"},
                        Case{"Select all", "", ""}}) {
    EXPECT_EQ(sk::own_words(c.label, c.message), c.words) << c.message;
  }
}

TEST(SketchVerbs, TheBarReadsTheVerbsThroughTheFacts) {
  SketchTab t;
  const auto a = line(t, 0, 0, 10, 1);
  const auto b = line(t, 0, 5, 10, 7);
  t.editor().selection = {Selection::entity(a), Selection::entity(b)};
  const auto facts = t.s().seams.sketch.sketch_facts(t.s());
  ASSERT_TRUE(facts);
  const auto verbs = sk::verbs(t.s());
  // Asserted, because the loop below indexes both lists with one counter.
  ASSERT_EQ(facts->verbs.size(), verbs.size());
  for (std::size_t i = 0; i < verbs.size(); ++i) {
    EXPECT_EQ(facts->verbs[i].label, verbs[i].label);
    // The bar's entries have no optional key: a verb without one arrives as an empty string.
    EXPECT_EQ(facts->verbs[i].key, verbs[i].key.value_or(""));
  }
  EXPECT_TRUE(t.s().seams.sketch.sketch_attention(t.s()));
  t.editor().selection.clear();
  EXPECT_FALSE(t.s().seams.sketch.sketch_attention(t.s()));
}

TEST(SketchVerbs, DeleteMirrorAndRadialVerbsSayWhatHappened) {
  SketchTab t;
  const auto a = line(t, 0, 0, 10, 0);
  const auto b = line(t, 0, 5, 10, 5);
  std::uint64_t circle = 0;
  std::uint64_t radius = 0;
  t.change([&](Sketch& s) {
    circle = s.add_circle(30, 0, 4);
    radius = *s.add_constraint(C::Radius{.entity = circle, .value = 4});
  });
  sk::note(t.s());
  // Dynamic mirror without a line stays off and says why; about a line it turns on and says so.
  t.editor().selection.clear();
  sk::run_verb(t.s(), "Dynamic mirror");
  EXPECT_FALSE(t.editor().dynamic_mirror);
  // A refusal may be shown as a notice and not in the status line, so it is read through said,
  // which looks at both.
  EXPECT_TRUE(said(t).starts_with("Dynamic mirror \u00b7 ")) << said(t);
  t.editor().selection = {Selection::entity(a)};
  sk::run_verb(t.s(), "Dynamic mirror");
  EXPECT_EQ(t.editor().dynamic_mirror, std::optional<std::uint64_t>(a));
  EXPECT_TRUE(t.note().starts_with("Dynamic mirror \u00b7 ")) << t.note();
  EXPECT_EQ(sk::dynamic_mirror(t.s())->line, "Line 1");
  // The line is still picked, so this run shows that the verb toggles: it turns the mirror off
  // instead of setting it again.
  sk::run_verb(t.s(), "Dynamic mirror");
  EXPECT_FALSE(t.editor().dynamic_mirror);
  // A radius shown as a diameter is a step of that name.
  t.editor().selection.clear();
  t.editor().focus = radius;
  sk::run_verb(t.s(), "Show as Diameter");
  // The dimension is looked up under its old id: the change from radius to diameter must keep the
  // id, so whatever refers to it stays valid.
  ASSERT_NE(t.sketch().constraints.get(radius), nullptr);
  EXPECT_NE(t.sketch().constraints.get(radius)->as<C::Diameter>(), nullptr);
  EXPECT_EQ(t.steps().back(), "Show as Diameter");
  // Delete names no step itself: the history words what went.
  t.editor().focus.reset();
  t.editor().selection = {Selection::entity(a), Selection::entity(b)};
  sk::run_verb(t.s(), "Delete");
  EXPECT_EQ(t.sketch().entities.get(a), nullptr);
  // The count and the kind come from what was removed, here two lines, and not from the verb's
  // label as with Show as Diameter.
  EXPECT_EQ(t.steps().back(), "Delete 2 lines");
  // Explode group wants a whole group picked.
  t.editor().selection = {Selection::entity(circle)};
  // A lone circle belongs to no group, so the verb has nothing to break up and answers with what
  // to pick.
  sk::run_verb(t.s(), "Explode group");
  EXPECT_EQ(said(t), "Explode group \u00b7 pick a rectangle, slot, polygon or pattern (all of it) to break into its curves");
}

}  // namespace sketch_verbs_test
