// The sketch editor's state and history: a new editor, the example sketch, checked edits that change
// nothing when refused, the undo limit, pending gestures and the editor's own transactions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/transform.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using testing::must;

// NaN compares false with every number, so a range check that asks only "below 0 or above 1" would
// let it through; the opacity table uses it to hold the check to refusing it.
constexpr double history_nan = std::numeric_limits<double>::quiet_NaN();

// Adds a line as one checked edit; answers its id.
std::uint64_t history_draw_line(Editor& e, double x1, double y1, double x2, double y2) {
  // The trailing return type wraps the plain id from add_line in an expected, so the result has an
  // error() that the check below can print.
  auto r = e.edit([&](Sketch& s) -> std::expected<std::uint64_t, std::string> { return s.add_line(x1, y1, x2, y2); });
  // gtest evaluates the streamed part only when the check fails, so error() is not read while r
  // holds a value. A failed EXPECT does not return either: the caller then gets 0 and carries on.
  EXPECT_TRUE(r) << r.error();
  return r.value_or(0);
}

// Counts by type: as<K>() answers null when the constraint holds another kind, so only those of
// kind K add one.
template <class K>
std::size_t history_count_kind(const Sketch& s) {
  std::size_t n = 0;
  for (const auto& [id, c] : s.constraints) n += c.template as<K>() != nullptr ? 1 : 0;
  return n;
}

TEST(EditorState, NewEditorDefaults) {
  const Editor e = Editor::new_();
  EXPECT_EQ(e.tool, Tool::Select);
  EXPECT_TRUE(e.selection.empty());
  EXPECT_TRUE(e.undo_stack.empty());
  EXPECT_TRUE(e.redo_stack.empty());
  EXPECT_EQ(e.revision, 0u);
  EXPECT_EQ(e.scale, 4.0);
  EXPECT_EQ(e.origin, (Vec2{160, 290}));
  EXPECT_EQ(e.canvas, (Vec2{1200, 800}));
  EXPECT_EQ(e.status, "Choose a tool to begin. Dimensions use millimetres.");
  EXPECT_EQ(e.hint(), "Click to select. Shift-click adds. Drag handles to reshape.");
  // An empty sketch already counts as solved, so the report can be read before the first edit.
  EXPECT_TRUE(e.report.solved());
  // 2 is the resting value; cancelling a tool puts the lock back to it.
  EXPECT_EQ(e.axis_lock, 2);
  EXPECT_EQ(e.badges, BadgeMode::All);
  EXPECT_EQ(e.grid, (grid::GridSettings{10, 5, true, true, false, true}));
  EXPECT_FALSE(e.grid_snap);
  EXPECT_EQ(e.style.selected_width, 2.5F);
  EXPECT_EQ(e.corner_size, 5.0);
  EXPECT_EQ(e.pattern_count, 3u);
  EXPECT_EQ(e.polygon_sides, 6u);
  ASSERT_TRUE(e.evaluator);
  // The default evaluator does arithmetic but knows no names: "2 * 3" gives 6 while "width" is
  // refused. HostSetsAFormula below depends on both answers.
  EXPECT_EQ((*e.evaluator)("2 * 3", value::DimensionKind::Length).value_or(0), 6.0);
  EXPECT_FALSE((*e.evaluator)("width", value::DimensionKind::Length));
}

TEST(EditorState, ViewTransform) {
  const Editor e = Editor::new_();
  // At scale 4, ten units right add 40 px to x (160 + 40 = 200) and ten units up take 40 px from y
  // (392 - 40 = 352), because screen y grows downwards. The model origin lands at y 392, not at
  // the 290 of the origin field, so positions have to go through to_screen and to_model.
  EXPECT_EQ(e.to_screen({0, 0}), (Vec2{160, 392}));
  EXPECT_EQ(e.to_screen({10, 10}), (Vec2{200, 352}));
  EXPECT_EQ(e.to_model({200, 352}), (Vec2{10, 10}));
}

TEST(EditorState, ToolHints) {
  EXPECT_EQ(tool_hint(Tool::HorizontalOrdinate), tool_hint(Tool::VerticalOrdinate));
  EXPECT_EQ(tool_hint(Tool::Point), "Place a point, e.g. a hole center");
  EXPECT_EQ(tool_hint(Tool::Stretch), "Move selected points; attached geometry stretches");
  // Walks the enum by number, so a tool that TOOL_COUNT covers but that has no hint fails here
  // with its index.
  for (std::size_t t = 0; t < TOOL_COUNT; ++t) EXPECT_FALSE(tool_hint(static_cast<Tool>(t)).empty()) << t;
}

TEST(EditorState, ValueEditClearFailure) {
  ValueEdit v;
  v.text = "12";
  v.committed = "10";
  v.failure = host::DimensionFailure{host::DimensionFailure::AlreadySet{}};
  v.failure_items = {4, 5};
  // Drops the committed text, the failure and the items it named together, since they describe one
  // refused value; what the user has typed stays.
  v.clear_failure();
  EXPECT_FALSE(v.committed);
  EXPECT_FALSE(v.failure);
  EXPECT_TRUE(v.failure_items.empty());
  EXPECT_EQ(v.text, "12");
}

TEST(EditorState, LoadDemo) {
  Editor e = Editor::new_();
  // Taken before loading, to show that a single undo leads back past the whole example.
  const Sketch empty = e.sketch;
  e.load_demo();
  EXPECT_EQ(e.status, "Example loaded. Click a dimension to edit it; drag the arc handles.");
  std::size_t lines = 0, circles = 0, arcs = 0;
  for (const auto& [id, ent] : e.sketch.entities) {
    lines += ent.as<Entity::Line>() != nullptr;
    circles += ent.as<Entity::Circle>() != nullptr;
    arcs += ent.as<Entity::Arc>() != nullptr;
  }
  EXPECT_EQ(lines, 4u);
  EXPECT_EQ(circles, 1u);
  EXPECT_EQ(arcs, 1u);
  // The seven kinds counted below add up to this total (4 + 2 + 1 + 1 + 2 + 2 + 2 = 14), so a
  // constraint of another kind cannot slip in unnoticed.
  EXPECT_EQ(e.sketch.constraints.size(), 14u);
  EXPECT_EQ(history_count_kind<Constraint::Coincident>(e.sketch), 4u);
  EXPECT_EQ(history_count_kind<Constraint::Horizontal>(e.sketch), 2u);
  EXPECT_EQ(history_count_kind<Constraint::Vertical>(e.sketch), 1u);
  EXPECT_EQ(history_count_kind<Constraint::Perpendicular>(e.sketch), 1u);
  EXPECT_EQ(history_count_kind<Constraint::Fixed>(e.sketch), 2u);
  EXPECT_EQ(history_count_kind<Constraint::Length>(e.sketch), 2u);
  EXPECT_EQ(history_count_kind<Constraint::Radius>(e.sketch), 2u);
  // Only the arc is free: its place, turn and sweep.
  EXPECT_EQ(e.report.status, solver::SolveStatus::UnderConstrained);
  // A free arc has five freedoms: two for its centre, one for its radius and two for its end
  // angles. A radius dimension takes one, which leaves 4.
  EXPECT_EQ(e.report.degrees_of_freedom, 4u);
  EXPECT_EQ(e.undo_stack.size(), 1u);
  EXPECT_EQ(e.revision, 1u);
  // The view was fitted: the default scale no longer holds.
  EXPECT_NE(e.origin, (Vec2{160, 290}));
  e.undo();
  EXPECT_EQ(e.sketch, empty);
  EXPECT_EQ(e.status, "Undo");
}

TEST(EditorState, SetSketchRefusesWhatDoesNotSolve) {
  Editor e = Editor::new_();
  Sketch bad;
  // One point fixed at x = 0 and again at x = 1. Adding both succeeds, because add_constraint does
  // not solve; the contradiction comes out when set_sketch does.
  const auto p = bad.add_point(0, 0);
  must(bad.add_constraint(Constraint::Fixed{p, 0, 0}));
  must(bad.add_constraint(Constraint::Fixed{p, 1, 0}));
  // A copy of the whole editor, so the comparison at the end also catches a changed status,
  // selection or revision and not just a changed sketch.
  const Editor before = e;
  const auto r = e.set_sketch(bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Conflicting constraints: they cannot all be met");
  EXPECT_EQ(e, before);
}

TEST(EditorHistory, EditRecordsOneStep) {
  Editor e = Editor::new_();
  // The sketch is still empty, so this names a point that does not exist yet; it is there to be
  // cleared by the edit.
  e.selection = {Selection::point(1)};
  const Sketch empty = e.sketch;
  const std::uint64_t line = history_draw_line(e, 0, 0, 10, 0);
  EXPECT_TRUE(e.sketch.entities.contains(line));
  EXPECT_EQ(e.undo_stack.size(), 1u);
  // The stack keeps the sketch from before the edit, not the result; undo puts this entry back and
  // moves the present sketch to the redo stack.
  EXPECT_EQ(e.undo_stack.back(), empty);
  EXPECT_EQ(e.revision, 1u);
  EXPECT_TRUE(e.selection.empty()) << "the interaction is reset";
  // Two free end points with two coordinates each.
  EXPECT_EQ(e.report.degrees_of_freedom, 4u);
  e.undo();
  EXPECT_EQ(e.sketch, empty);
  EXPECT_EQ(e.redo_stack.size(), 1u);
  e.redo();
  EXPECT_TRUE(e.sketch.entities.contains(line));
  EXPECT_EQ(e.status, "Redo");
  // The revision counts changes and does not go back on undo: the edit makes it 1, the undo 2 and
  // the redo 3. Two equal sketches can therefore carry different revisions.
  EXPECT_EQ(e.revision, 3u);
}

TEST(EditorHistory, NoChangeRecordsNothingButRefreshesReport) {
  Editor e = Editor::new_();
  history_draw_line(e, 0, 0, 10, 0);
  e.selection = {Selection::entity(1)};
  // Blanked by hand, because an edit that changes nothing must still leave a solved report behind.
  e.report = {};
  const auto r = e.edit([](Sketch&) -> std::expected<void, std::string> { return {}; });
  ASSERT_TRUE(r);
  EXPECT_EQ(e.undo_stack.size(), 1u);
  // Without a change the interaction is not reset, so the selection survives, unlike in
  // EditRecordsOneStep.
  EXPECT_EQ(e.selection.size(), 1u);
  EXPECT_TRUE(e.report.solved());
}

// A refused edit, whichever step refuses it, leaves everything but the cancelled gesture as it was.
TEST(EditorHistory, RefusedEditsChangeNothing) {
  Editor base = Editor::new_();
  base.load_demo();
  const std::uint64_t line = base.sketch.entities.ids.front();
  // Gives the base a hand-placed label, so the equality check also covers label positions. It is
  // written directly and records no undo step.
  base.sketch.dimension_positions.insert(base.sketch.constraints.ids.back(), {50, -20});
  struct Case {
    const char* what;
    std::function<std::expected<void, std::string>(Sketch&)> change;
    std::string message;
  };
  // One case for each stage that can refuse: the closure itself, the guard that inspects what the
  // closure did, and the solver. The last two closures report success, so the refusal comes after
  // they have already changed the sketch they were given.
  const std::vector<Case> cases = {
      {"closure", [](Sketch&) -> std::expected<void, std::string> { return std::unexpected("No"); }, "No"},
      {"guard",
       [&](Sketch& s) -> std::expected<void, std::string> {
         s.linked.insert(line);
         return {};
       },
       "Only the host can change linked geometry status"},
      {"solver",
       [&](Sketch& s) -> std::expected<void, std::string> {
         // The example already holds this line to another length, so a second length of 150
         // contradicts it. Adding the constraint succeeds; if it were refused here instead, its
         // own message would come back and the case would fail.
         if (auto added = s.add_constraint(Constraint::Length{line, 150}); !added)
           return std::unexpected(added.error());
         return {};
       },
       "Conflicting constraints: they cannot all be met"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, so one case cannot hide what another changed.
    Editor e = base;
    const auto r = e.edit(c.change);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
    EXPECT_EQ(e, base);
  }
}

// A closed heptagon drawn at random; with a corner fixed at the origin, angles between its sides that the
// solver does not reach within its iteration limit from there.
constexpr const char* history_scrambled_heptagon =
    "SKETCH 1\nI 22\n"
    "P 1 -13.458922440844624 -30.912417629835005\nP 2 -12.047487551910784 3.552210569642554\n"
    "P 3 37.31194972068897 -28.822992091057888\nP 4 31.731969795864885 40.23109147612381\n"
    "P 5 -9.435538909702657 14.593757166149729\nP 6 18.23151907682987 -25.491281197337734\n"
    "P 7 -43.132074544399636 20.692376550806515\n"
    "L 8 1 2\nL 9 2 3\nL 10 3 4\nL 11 4 5\nL 12 5 6\nL 13 6 7\nL 14 7 1\n";

TEST(EditorHistory, UnreachableAnglesDoNotConverge) {
  auto loaded = Sketch::from_text(history_scrambled_heptagon);
  ASSERT_TRUE(loaded) << loaded.error();
  Editor e = Editor::new_();
  ASSERT_TRUE(e.set_sketch(*loaded));
  // An empty click stands for a half-finished gesture. It is pushed after set_sketch, so that
  // loading cannot clear it before the edit runs.
  e.clicks.push_back({});
  const Editor before = e;
  const auto r = e.edit([&](Sketch& w) -> std::expected<void, std::string> {
    // Pulls corner 1 from about (-13.5, -30.9) to the origin, so the solve starts far from a
    // solution.
    if (const auto fixed = w.add_constraint(Constraint::Fixed{1, 0, 0}); !fixed) return std::unexpected(fixed.error());
    for (std::uint64_t line = 8; line < 14; ++line) {
      const auto added = w.add_constraint(Constraint::Angle{line, line + 1, 0.3 + 0.2 * static_cast<double>(line - 8)});
      if (!added) return std::unexpected(added.error());
    }
    return {};
  });
  ASSERT_FALSE(r);
  // Running out of iterations has its own message, apart from the one for conflicting constraints.
  EXPECT_EQ(r.error(), "Solver did not converge; geometry preserved");
  // Built from the earlier copy by removing the click alone: a refused edit still abandons the
  // gesture, but the sketch, history and status must match.
  Editor expected = before;
  expected.clicks.clear();
  EXPECT_EQ(e, expected) << "only the abandoned gesture is gone";
}

TEST(EditorHistory, PlacedLabelSurvivesTheSolve) {
  Editor e = Editor::new_();
  e.load_demo();
  // Finds the first length dimension by its type, since the ids in the example are not fixed here.
  const std::uint64_t length = [&] {
    for (const auto& [id, c] : e.sketch.constraints) {
      if (c.as<Constraint::Length>() != nullptr) return id;
    }
    return std::uint64_t{0};
  }();
  e.sketch.dimension_positions.insert(length, {50, -10});
  const auto r = e.edit([&](Sketch& w) -> std::expected<void, std::string> {
    // Writes the value straight into the constraint; the line itself still has its old length
    // until the solve that follows the closure.
    w.constraints.get_mut(length)->as<Constraint::Length>()->value = 120;
    w.dimension_positions.insert(length, {61.25, -13.5});
    return {};
  });
  ASSERT_TRUE(r) << r.error();
  // Compared exactly: the solve moves geometry but must hand back the label position as the
  // closure wrote it, not the earlier {50, -10}.
  EXPECT_EQ(*e.sketch.dimension_positions.get(length), (Vec2{61.25, -13.5}));
  // Makes sure the first entity is a line before its measure is taken as the length.
  ASSERT_TRUE(e.sketch.line(e.sketch.entities.ids.front()));
  // The tolerance is there because the solver works by iteration and need not land exactly on 120.
  EXPECT_NEAR(e.sketch.measure(e.sketch.entities.ids.front()).value_or(0), 120, 1e-6);
}

TEST(EditorHistory, HostSetsAFormula) {
  Editor e = Editor::new_();
  e.load_demo();
  std::uint64_t length = 0;
  for (const auto& [id, c] : e.sketch.constraints) {
    // 0 stands for "none found yet", which keeps the first length dimension and passes over the
    // second.
    if (c.as<Constraint::Length>() != nullptr && length == 0) length = id;
  }
  // The example has already recorded a step, so the checks below compare with this count instead
  // of a fixed number.
  const auto steps = e.undo_stack.size();
  // 50 * 2 + 20 gives 120, which drives the line, while the text of the formula is stored as
  // typed.
  const auto r = e.edit_internal([&](Sketch& s) { return s.set_expression_with(length, "50 * 2 + 20", *e.evaluator); });
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*e.sketch.expressions.get(length), "50 * 2 + 20");
  EXPECT_NEAR(e.sketch.measure(e.sketch.entities.ids.front()).value_or(0), 120, 1e-6);
  EXPECT_EQ(e.undo_stack.size(), steps + 1);
  // The evaluator knows no "width", so the formula is refused and the history stays as long as it
  // was.
  const auto bad = e.edit_internal([&](Sketch& s) { return s.set_expression_with(length, "width", *e.evaluator); });
  EXPECT_FALSE(bad);
  EXPECT_EQ(e.undo_stack.size(), steps + 1);
}

TEST(EditorHistory, NewDimensionsAreNamed) {
  Editor e = Editor::new_();
  const auto line = history_draw_line(e, 0, 0, 10, 0);
  // The line is already 10 long, so the solve has nothing to move; the name comes from the edit,
  // which names dimensions that were not there before.
  const std::uint64_t dim = must(e.edit([&](Sketch& s) { return s.add_constraint(Constraint::Length{line, 10}); }));
  EXPECT_TRUE(e.sketch.dimension_names.contains(dim));
}

TEST(EditorHistory, UndoLimit) {
  Editor e = Editor::new_();
  std::vector<Sketch> after;
  // One edit more than the limit of 100. The lines stand at different x, so no two of them
  // coincide.
  for (int i = 0; i < 101; ++i) {
    history_draw_line(e, i, 0, i, 10);
    after.push_back(e.sketch);
  }
  EXPECT_EQ(e.undo_stack.size(), 100u);
  // The entry for the empty sketch was the oldest and has been dropped, so 100 undos stop at the
  // sketch with one line.
  for (int i = 0; i < 100; ++i) e.undo();
  EXPECT_EQ(e.sketch, after.front());
  const Editor settled = e;
  // With the stack empty, undo leaves the sketch alone and does not count up the revision.
  e.undo();
  EXPECT_EQ(e.sketch, settled.sketch);
  EXPECT_EQ(e.revision, settled.revision);
  // Redo walks all the way forward without the limit dropping anything.
  for (int i = 0; i < 100; ++i) e.redo();
  EXPECT_EQ(e.sketch, after.back());
  EXPECT_EQ(e.undo_stack.size(), 100u);
}

TEST(EditorHistory, RedoAfterNewStepDoesNothing) {
  Editor e = Editor::new_();
  history_draw_line(e, 0, 0, 10, 0);
  e.undo();
  history_draw_line(e, 0, 5, 10, 5);
  // The new line has emptied the redo stack. Comparing the whole editor shows that redo then
  // leaves even the status and revision alone.
  const Editor before = e;
  e.redo();
  EXPECT_EQ(e, before);
}

TEST(EditorHistory, UndoCancelsPendingGestureFirst) {
  Editor e = Editor::new_();
  history_draw_line(e, 0, 0, 10, 0);
  e.tool = Tool::Circle;
  // One click with the circle tool is an unfinished gesture, so the first undo takes back just
  // that and the recorded line stays; the second undo removes the line.
  e.clicks.push_back({snaps::Anchor::Free{}, {3, 4}});
  e.status = "x";
  e.undo();
  EXPECT_EQ(e.status, "Pending edit cancelled.");
  EXPECT_TRUE(e.clicks.empty());
  EXPECT_EQ(e.undo_stack.size(), 1u);
  e.undo();
  EXPECT_TRUE(e.undo_stack.empty());
  EXPECT_TRUE(e.sketch.entities.empty());
  // Nothing left: silent.
  e.status = "kept";
  e.undo();
  EXPECT_EQ(e.status, "kept");
}

TEST(EditorHistory, UndoDuringChainTakesBackLastLine) {
  Editor e = Editor::new_();
  history_draw_line(e, 0, 0, 10, 0);
  const auto second = history_draw_line(e, 10, 0, 10, 10);
  e.tool = Tool::Line;
  e.chain = Chain{1, 5, 2};
  // While a chain runs, the waiting click is merely the end of the last line. Undo therefore takes
  // back that line and ends the chain, where the circle click above was only cancelled.
  e.clicks.push_back({snaps::Anchor::Free{}, {10, 10}});
  e.undo();
  EXPECT_EQ(e.status, "Undo");
  EXPECT_FALSE(e.chain);
  EXPECT_FALSE(e.sketch.entities.contains(second));
}

TEST(EditorHistory, CancelGestureRestoresDragSketch) {
  Editor e = Editor::new_();
  history_draw_line(e, 0, 0, 10, 0);
  const Sketch before = e.sketch;
  // The drag carries the sketch from before it began, and cancelling puts that copy back. The
  // points are then moved by hand, as a drag would move them.
  e.drag = Drag{Selection::point(1), before, {1}, {0, 0}};
  e.sketch.points.insert(1, {3, 3});
  e.pasting = true;
  // The answer says whether something pending was cancelled; undo stops there when it is true and
  // goes on to the history when it is false.
  EXPECT_TRUE(e.cancel_gesture());
  EXPECT_EQ(e.sketch, before);
  EXPECT_FALSE(e.drag);
  EXPECT_FALSE(e.pasting);
  // Power trims and extend drags restore without counting as pending.
  e.power_trim = PowerTrim{before, {}, {}, 0, false};
  e.sketch.points.insert(1, {4, 4});
  EXPECT_FALSE(e.cancel_gesture());
  EXPECT_EQ(e.sketch, before);
  e.extend_drag = ExtendDrag{before, {}, 1, false};
  e.sketch.points.insert(1, {4, 4});
  EXPECT_FALSE(e.cancel_gesture());
  EXPECT_EQ(e.sketch, before);
  // A label drag puts its sketch back and solves it again; an open value entry goes with it.
  e.label_drag = LabelDrag{before, 3, {}, {}, true, false};
  e.value_edit = ValueEdit{};
  e.sketch.points.insert(1, {4, 4});
  // Blanked so that the check on the report covers the solve after the restore.
  e.report = {};
  EXPECT_TRUE(e.cancel_gesture());
  EXPECT_EQ(e.sketch, before);
  EXPECT_TRUE(e.report.solved());
  EXPECT_FALSE(e.label_drag);
  EXPECT_FALSE(e.value_edit);
  // A waiting block insertion is pending; the typed drawing values go.
  e.block_insert = 7;
  e.draw_entry.text = "12";
  EXPECT_TRUE(e.cancel_gesture());
  EXPECT_FALSE(e.block_insert);
  EXPECT_EQ(e.draw_entry, draw_input::DrawState{});
  // A second call finds nothing left to cancel.
  EXPECT_FALSE(e.cancel_gesture());
}

TEST(EditorHistory, RefuseKeepsStatusCopy) {
  Editor e = Editor::new_();
  e.status = "Not added.";
  // The message is taken from the status, so the status has to be set before refuse is called. The
  // same text is returned and kept with the ids and the kind.
  EXPECT_EQ(e.refuse(RefusalKind::Placement, {3, 4}), "Not added.");
  ASSERT_TRUE(e.refusal);
  EXPECT_EQ(*e.refusal, (Refusal{"Not added.", {3, 4}, RefusalKind::Placement}));
}

class EditorPictures : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so both start with one picture and the undo step of
  // loading it. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    Sketch s;
    picture = must(s.add_picture("plan", 100, 50, 0, 0, 40));
    ASSERT_TRUE(e.set_sketch(s));
  }
  Editor e = Editor::new_();
  std::uint64_t picture = 0;
};

TEST_F(EditorPictures, Opacity) {
  struct Case {
    double opacity;
    const char* error;
  };
  // Both ends of the range are accepted; a null error marks the values that must go through.
  for (const Case c : {Case{1.5, "Opacity runs from 0 to 1"}, Case{-0.1, "Opacity runs from 0 to 1"},
                       Case{history_nan, "Opacity runs from 0 to 1"}, Case{0.0, nullptr}, Case{1.0, nullptr}}) {
    SCOPED_TRACE(c.opacity);
    const auto steps = e.undo_stack.size();
    const auto r = e.set_picture_opacity(picture, c.opacity);
    if (c.error != nullptr) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
      EXPECT_EQ(e.undo_stack.size(), steps);
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(e.sketch.pictures.get(picture)->opacity, c.opacity);
    }
  }
  // The opacity is valid here, so the refusal can only come from the id, which lies past the
  // single picture.
  EXPECT_EQ(e.set_picture_opacity(picture + 100, 0.5).error(), "Unknown picture");
}

TEST_F(EditorPictures, LockAndRemove) {
  ASSERT_TRUE(e.toggle_picture_lock(picture));
  EXPECT_TRUE(e.sketch.pictures.get(picture)->locked);
  EXPECT_EQ(e.toggle_picture_lock(picture + 100).error(), "Unknown picture");
  const auto steps = e.undo_stack.size();
  // Removing an unknown picture succeeds without recording a step, whereas locking one is an
  // error.
  ASSERT_TRUE(e.remove_picture(picture + 100));
  EXPECT_EQ(e.undo_stack.size(), steps);
  ASSERT_TRUE(e.remove_picture(picture));
  EXPECT_TRUE(e.sketch.pictures.empty());
  EXPECT_EQ(e.undo_stack.size(), steps + 1);
}

TEST(EditorTransactions, GeometryCommands) {
  Editor e = Editor::new_();
  const auto line = history_draw_line(e, 0, 0, 10, 0);
  transform::Transform2 shift;
  shift.translation = {5, 0};
  // The last argument chooses between moving the line itself (false) and leaving it in place
  // beside a shifted copy (true).
  const auto moved = e.transform_geometry(std::vector<std::uint64_t>{line}, shift, false);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(e.sketch.line(line)->first, (Vec2{5, 0}));
  const auto copied = e.transform_geometry(std::vector<std::uint64_t>{line}, shift, true);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(e.sketch.entities.size(), 2u);

  const auto arc = must(
      e.edit([](Sketch& s) -> std::expected<std::uint64_t, std::string> { return s.add_arc(0, 20, 5, 20, 0, 25); }));
  ASSERT_TRUE(e.flip_arcs(std::vector<std::uint64_t>{arc}));
  // One unknown id refuses the whole call, although the arc before it in the list is valid.
  EXPECT_EQ(e.flip_arcs(std::vector<std::uint64_t>{arc, 999}).error(), "Unknown entity #999");
  EXPECT_EQ(e.explode_group(999).error(), "Unknown group 999");

  const auto length = must(e.edit([&](Sketch& s) { return s.add_constraint(Constraint::Length{line, 10}); }));
  ASSERT_TRUE(e.toggle_driven(length));
  EXPECT_TRUE(e.sketch.driven.contains(length));
  ASSERT_TRUE(e.toggle_driven(length));
  EXPECT_FALSE(e.sketch.driven.contains(length));

  // The line is held at 10 by the dimension that was just toggled back, so 33 would conflict as a
  // driving length. It is accepted because a driven dimension does not constrain the geometry.
  const auto driven = e.add_driven_dimension(Constraint::Length{line, 33});
  ASSERT_TRUE(driven) << driven.error();
  EXPECT_TRUE(e.sketch.driven.contains(*driven));
}

}  // namespace
}  // namespace ombric_sketch::editor
