// Edits at the pointer: trim and extend, the power trim drag, Shift-click splits, the offset distance,
// the points a stretch moves and the typed value fields of each tool step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using draw_input::DrawValue;
using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using testing::put;

// The end points of a line entity.
std::pair<Vec2, Vec2> pointer_line_ends(const Sketch& s, std::uint64_t line) {
  // The id must still name a line: the cast and the point lookups are used without a check, so a
  // test calls this after it has established that the curve survived.
  const auto* l = s.entities[line].as<Entity::Line>();
  return {*s.point(l->start), *s.point(l->end)};
}

// Compares x and y separately to within 1e-9, and prints `why` when either differs. It uses
// EXPECT, so the test runs on after a mismatch.
void pointer_expect_near(Vec2 got, Vec2 want, const char* why) {
  EXPECT_NEAR(got.x, want.x, 1e-9) << why;
  EXPECT_NEAR(got.y, want.y, 1e-9) << why;
}

// With no crossing to stop at, Trim takes the picked curve whole, and the relations that name it
// go too.
TEST(EditorTrim, CurvesNothingCrossesGoWholeWithTheirRelations) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 40, 0);
  const std::uint64_t circle = s.add_circle(0, 60, 10);
  const std::uint64_t keep = s.add_line(100, 100, 140, 100);
  const std::uint64_t level = put(s, Constraint::Horizontal{line});
  const std::uint64_t size = put(s, Constraint::Radius{circle, 10});
  const std::uint64_t kept = put(s, Constraint::Horizontal{keep});
  const std::uint64_t length = put(s, Constraint::Length{line, 40});
  struct TrimWholeRow {
    std::uint64_t entity;
    Vec2 at;
    std::vector<std::uint64_t> removed;  // in their previous order
  };
  // Both rows run on the same sketch, so the circle is trimmed after the line has gone. The line's
  // row expects level then length: the size and kept relations were added between them but belong
  // to other curves, so they must not be listed.
  for (const TrimWholeRow& r : {TrimWholeRow{line, {20, 0}, {level, length}}, TrimWholeRow{circle, {10, 60}, {size}}}) {
    const std::size_t points = s.points.size();
    // The sketch is edited in place; the result reports what remains of the picked curve and which
    // relations went.
    const auto out = Editor::trim_or_extend(Tool::Trim, s, r.entity, r.at);
    ASSERT_TRUE(out) << out.error();
    // No piece of the curve is left over, so the list of resulting entities is empty.
    EXPECT_TRUE(out->entities.empty());
    EXPECT_EQ(out->removed, r.removed);
    EXPECT_FALSE(s.entities.contains(r.entity));
    EXPECT_LT(s.points.size(), points) << "its own points go with it";
  }
  // After both trims the untouched line and its own Horizontal must still be there, which shows
  // that removal follows the picked id and not the kind of relation.
  EXPECT_TRUE(s.entities.contains(keep));
  EXPECT_TRUE(s.constraints.contains(kept));
}

TEST(EditorTrim, CrossedCurvesTrimAndOtherToolsExtend) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 40, 0);
  (void)s.add_line(20, -10, 20, 10);
  // The upright line crosses at x = 20 and the pick is at x = 30, so the span from 20 to 40 goes
  // and 0 to 20 remains.
  const auto trimmed = Editor::trim_or_extend(Tool::Trim, s, line, {30, 0});
  ASSERT_TRUE(trimmed) << trimmed.error();
  ASSERT_FALSE(trimmed->entities.empty());
  // The remaining piece keeps the picked line's id, so relations and selections that hold that id
  // still find a line.
  EXPECT_EQ(trimmed->entities.front(), line);
  const auto [a, b] = pointer_line_ends(s, line);
  pointer_expect_near(a, {0, 0}, "the start stays");
  pointer_expect_near(b, {20, 0}, "the picked span beyond the crossing is gone");

  // The stub ends at x = 10 and the wall stands at x = 25, spanning y = 20 to 40. The stub's path
  // along y = 30 therefore meets it at (25, 30).
  const std::uint64_t stub = s.add_line(0, 30, 10, 30);
  (void)s.add_line(25, 20, 25, 40);
  // Select is here to show that extending is not tied to the Extend tool: the same call with it
  // must grow the line in the same way.
  for (const Tool tool : {Tool::Extend, Tool::Select}) {
    // A fresh copy per tool, since the first extension would otherwise leave the second with a
    // stub that already touches the wall.
    Sketch work = s;
    // The pick at x = 9 is 1 mm from the end and 9 mm from the start, so the end is the one that
    // moves.
    const auto grown = Editor::trim_or_extend(tool, work, stub, {9, 30});
    ASSERT_TRUE(grown) << grown.error();
    pointer_expect_near(pointer_line_ends(work, stub).second, {25, 30}, "the nearer end reaches the wall");
  }
}

// A refusal comes back as an error whose text is compared word for word, and the sketch must equal
// its state before the call.
TEST(EditorTrim, RefusalsPassTheirSentenceAndChangeNothing) {
  Sketch s;
  const std::uint64_t linked = s.add_line(0, 0, 40, 0);
  s.linked.insert(linked);
  const std::uint64_t lone = s.add_line(0, 50, 10, 50);
  const std::uint64_t circle = s.add_circle(100, 100, 5);
  struct TrimRefusalRow {
    Tool tool;
    std::uint64_t entity;
    Vec2 at;
    std::string message;
  };
  // The lone line lies on y = 50. The linked line stays on y = 0 and the circle spans y = 95 to
  // 105, so neither crosses its path and Extend has nothing to reach.
  const std::vector<TrimRefusalRow> rows = {
      {Tool::Trim, linked, {20, 0}, "This follows the part it was projected from; unlink it (⌥U) to trim or extend it"},
      {Tool::Extend,
       lone,
       {9, 50},
       "Nothing lies ahead of this end for Extend to reach; draw a line across its path first"},
      {Tool::Extend, circle, {105, 100}, "Only lines and arcs can be extended"},
  };
  for (const TrimRefusalRow& r : rows) {
    Sketch work = s;
    const auto out = Editor::trim_or_extend(r.tool, work, r.entity, r.at);
    ASSERT_FALSE(out) << r.message;
    EXPECT_EQ(out.error(), r.message);
    // Compares the whole sketch, so a partial edit made before the refusal would show up here.
    EXPECT_EQ(work, s) << r.message;
  }
}

// A power trim pressed at the screen position, as the input handler starts it.
PowerTrim pointer_power_trim(const Editor& e, Vec2 press) { return {e.sketch, {e.to_model(press)}, press, 0, false}; }

// A short vertical line in screen pixels from (x, y0) to (x, y1).
std::uint64_t pointer_stub(Editor& e, double x, double y0, double y1) {
  // The screen positions are turned into model points with the view in force at this moment. A
  // test that changes the scale must do so before calling this, or the stub will sit elsewhere on
  // screen.
  const Vec2 a = e.to_model({x, y0}), b = e.to_model({x, y1});
  return e.sketch.add_line(a.x, a.y, b.x, b.y);
}

TEST(EditorPowerTrim, StartsOnceThePointerIsSixPixelsAway) {
  const std::string start = "Power trim: drag across curves to trim them; release to finish.";
  struct TrimStartRow {
    Vec2 move;
    bool starts;
  };
  // The distance is measured straight from the press and 6 itself starts the drag: (3, 4) is 5 px
  // away and does not, while (3.6, -4.8) is exactly 6 px away and does. Testing x or y alone would
  // get that last row wrong.
  for (const TrimStartRow& r :
       {TrimStartRow{{5, 0}, false}, TrimStartRow{{3, 4}, false}, TrimStartRow{{5.99, 0}, false},
        TrimStartRow{{6, 0}, true}, TrimStartRow{{3.6, -4.8}, true}}) {
    Editor e = Editor::new_();
    const std::uint64_t under = pointer_stub(e, 303, 390, 410);  // crossed by every move
    const Vec2 press{300, 400};
    PowerTrim record = pointer_power_trim(e, press);
    // A copy of the record before the move; comparing with it later covers the trail, the count
    // and the moved flag together.
    const PowerTrim pressed = record;
    const std::string status = e.status;
    e.power_trim_to(record, press.x + r.move.x, press.y + r.move.y);
    if (r.starts) {
      EXPECT_TRUE(record.moved) << r.move.x;
      EXPECT_EQ(e.status, start);
      // The trail holds the press and the new pointer position.
      EXPECT_EQ(record.trail.size(), 2u);
    } else {
      EXPECT_EQ(record, pressed) << r.move.x;
      EXPECT_EQ(e.status, status);
      EXPECT_TRUE(e.sketch.entities.contains(under)) << "nothing is trimmed before the drag starts";
    }
  }
}

// Stubs whose lower end is 6.9 px above the path are hit only by a sample within 1.2 px of their x:
// they show where the samples fell.
TEST(EditorPowerTrim, OneLongMoveSamplesEverySevenPixels) {
  // The expected sample count rests on 4 px per mm: 100 px is 25 mm and a 7 px step is 1.75 mm, so
  // 25 / 1.75 = 14.3 rounds up to 15 samples, about 6.67 px apart.
  Editor e = Editor::new_();
  ASSERT_EQ(e.scale, 4.0);
  const Vec2 press{300, 400};
  constexpr int samples = 15;  // ceil(25 mm / 1.75 mm)
  std::vector<std::uint64_t> stubs;
  // One stub stands at each expected sample, plus stub 0 at the press. Screen y grows downwards,
  // so 393.1 is 6.9 px above the path at 400. With 6.67 px between stubs and a 1.2 px window, a
  // sample that drifts off its place misses its stub.
  for (int u = 0; u <= samples; ++u) stubs.push_back(pointer_stub(e, press.x + 100.0 * u / samples, 393.1, 380));
  PowerTrim record = pointer_power_trim(e, press);
  e.power_trim_to(record, press.x + 100, press.y);
  // Each of the 15 samples removes exactly one stub; a different count means that samples were
  // lost, doubled or misplaced.
  EXPECT_EQ(record.trimmed, static_cast<std::uint64_t>(samples));
  EXPECT_TRUE(e.sketch.entities.contains(stubs.front())) << "the press position is not sampled again";
  for (int u = 1; u <= samples; ++u) EXPECT_FALSE(e.sketch.entities.contains(stubs[u])) << u;
  ASSERT_EQ(record.trail.size(), 2u);
  pointer_expect_near(record.trail.back(), e.to_model({400, 400}), "the trail ends at the pointer");
  // All 16 stubs are still in the saved sketch although 15 have been trimmed from the live one.
  EXPECT_EQ(record.before.entities.size(), stubs.size()) << "the sketch at the press is kept";

  // A move shorter than one step still samples once, at the pointer.
  const std::uint64_t near = pointer_stub(e, 402, 390, 410);
  // The drag goes on from its last position at x = 400, so this move covers 2 px.
  e.power_trim_to(record, 402, 400);
  EXPECT_FALSE(e.sketch.entities.contains(near));
  EXPECT_EQ(record.trimmed, static_cast<std::uint64_t>(samples) + 1);
}

// The drag runs straight down x = 30 from y = 50 to y = -20. It meets the linked line between y =
// 40 and 20 first and the crossed line at y = 0 later, so a refusal that ended the drag would
// leave the crossed line whole.
TEST(EditorPowerTrim, CrossedCurvesLoseTheSpanUnderTheDragAndRefusalsAreSkipped) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  const std::uint64_t line = s.add_line(0, 0, 60, 0);
  (void)s.add_line(20, -10, 20, 10);
  (void)s.add_line(40, -10, 40, 10);
  const std::uint64_t host = s.add_line(30, 20, 30, 40);  // linked: its trim is refused
  s.linked.insert(host);
  const Vec2 press = e.to_screen({30, 50});
  PowerTrim record = pointer_power_trim(e, press);
  const Vec2 to = e.to_screen({30, -20});
  e.power_trim_to(record, to.x, to.y);
  // Trimming at x = 30 opens a gap from 20 to 40. Samples further down the path find no curve
  // there, and the refused trims do not count.
  EXPECT_EQ(record.trimmed, 1u) << "the middle span only; nothing is left under later samples";
  EXPECT_TRUE(e.sketch.entities.contains(host));
  pointer_expect_near(pointer_line_ends(e.sketch, line).second, {20, 0}, "the first piece ends at the first crossing");
  std::size_t pieces = 0;
  for (const auto& [id, entity] : e.sketch.entities) {
    // Picks out the pieces of the horizontal line by their start at y = 0: the two uprights start
    // at y = -10 and the linked line at y = 20, so none of those is counted.
    if (const auto* l = entity.as<Entity::Line>(); l != nullptr && e.sketch.point(l->start)->y == 0.0) ++pieces;
  }
  EXPECT_EQ(pieces, 2u) << "the span from 20 to 40 is gone";
}

// A hosted editor's pointer comes from a ray meeting the sketch plane; nearly along the plane it lands
// millions of pixels away. Only the stretch across the drawing area is sampled.
TEST(EditorPowerTrim, FarPointersAreClippedToTheDrawingArea) {
  // Each row sets the kind of view and one drag. Stubs inside the expected drawing area must be
  // trimmed, and those just outside it must survive although the drag's full path crosses them.
  struct TrimClipRow {
    bool hosted;
    bool panels;
    Vec2 press;
    Vec2 to;
    std::vector<double> trimmed_x;  // stubs across the path, by screen x
    std::vector<double> kept_x;
    const char* why;
  };
  // The stubs bracket the right edge of the area: between 1150 and 1300 when hosted, between 900
  // and 950 with panels, and between 950 and 1250 without panels. The second row does the same for
  // the left edge, between -50 and 50.
  const std::vector<TrimClipRow> rows = {
      {true, false, {600, 400}, {1e12, 400}, {700, 1150}, {1300}, "a ray nearly along the plane"},
      {true, false, {-1e12, 400}, {100, 400}, {50}, {-50}, "from far outside into the view"},
      {true, false, {600, 400}, {600, -1e15}, {}, {}, "straight up, far away"},
      {false, true, {600, 400}, {2000, 400}, {900}, {950}, "the panel at the right is no drawing area"},
      {false, false, {600, 400}, {2000, 400}, {950}, {1250}, "without panels the canvas is"},
  };
  for (const TrimClipRow& r : rows) {
    Editor e = Editor::new_();
    e.hosted = r.hosted;
    e.panels = r.panels;
    // Set before the stubs and the press are converted to model positions, since both conversions
    // use the scale. At this scale one pixel is one millimetre.
    e.scale = 1.0;
    std::vector<std::uint64_t> trimmed, kept;
    for (const double x : r.trimmed_x) trimmed.push_back(pointer_stub(e, x, 390, 410));
    for (const double x : r.kept_x) kept.push_back(pointer_stub(e, x, 390, 410));
    PowerTrim record = pointer_power_trim(e, r.press);
    e.power_trim_to(record, r.to.x, r.to.y);
    // The drag still counts as started and the trail still gains its second point, even where
    // clipping leaves no curve to trim.
    EXPECT_TRUE(record.moved) << r.why;
    EXPECT_EQ(record.trimmed, trimmed.size()) << r.why;
    for (const std::uint64_t id : trimmed) EXPECT_FALSE(e.sketch.entities.contains(id)) << r.why;
    for (const std::uint64_t id : kept) EXPECT_TRUE(e.sketch.entities.contains(id)) << r.why;
    EXPECT_EQ(record.trail.size(), 2u) << r.why;
  }
}

// An infinite coordinate lies more than six pixels from the press, so the start distance alone
// would not hold it back. The move has to be dropped before it reaches the record, the status or
// the sampling.
TEST(EditorPowerTrim, PointersThatAreNotFiniteAreIgnored) {
  Editor e = Editor::new_();
  e.hosted = true;
  const Vec2 press{300, 400};
  PowerTrim record = pointer_power_trim(e, press);
  const PowerTrim pressed = record;
  const std::string status = e.status;
  // Each bad value is tried as x and then as y beside an ordinary 400, so a check of one
  // coordinate alone would fail.
  for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    e.power_trim_to(record, bad, 400);
    e.power_trim_to(record, 400, bad);
  }
  EXPECT_EQ(record, pressed);
  EXPECT_EQ(e.status, status);
}

// A closed curve needs two clicks to split, the first of which waits in `clicks`; an open curve
// splits at once.
TEST(EditorSplit, ShiftClicksOnClosedAndOpenCurves) {
  Editor e = Editor::new_();
  const std::uint64_t a = e.sketch.add_circle(0, 0, 10);
  const std::uint64_t b = e.sketch.add_circle(50, 0, 10);
  const std::uint64_t line = e.sketch.add_line(0, 40, 40, 40);
  const std::string second = "Split: Shift-click the second split point on the same curve.";
  const std::string same = "Split: both points must be on the same curve.";
  const std::string split = "Split into two · 0 relations removed. Undo restores the complete edit.";
  struct SplitStepRow {
    Vec2 at;  // model
    std::string status;
    std::optional<std::uint64_t> pending;  // the curve of the click left waiting
    bool splits;
  };
  // The steps share one editor, so their order matters. A click on the first circle waits, and one
  // on the second circle is refused and clears it. The next waiting click is dropped when the line
  // splits at (10, 40). The last two clicks, at (-10, 0) and (10, 0), cut the first circle.
  const std::vector<SplitStepRow> steps = {
      {{10, 0}, second, a, false},  {{60, 0}, same, std::nullopt, false},
      {{0, 10}, second, a, false},  {{10, 40}, split, std::nullopt, true},  // an open curve takes any waiting click
      {{-10, 0}, second, a, false}, {{10, 0}, split, std::nullopt, true},
  };
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const SplitStepRow& r = steps[k];
    const Sketch before = e.sketch;
    const std::size_t undo = e.undo_stack.size();
    const Vec2 at = e.to_screen(r.at);
    e.split_at(at.x, at.y);
    EXPECT_EQ(e.status, r.status) << k;
    if (r.pending) {
      ASSERT_EQ(e.clicks.size(), 1u) << k;
      // The waiting click remembers which curve it was made on; that id is what the second click
      // is compared with.
      EXPECT_EQ(e.clicks.front().kind, snaps::Anchor::Kind(snaps::Anchor::OnCurve{*r.pending})) << k;
      pointer_expect_near(e.clicks.front().at, r.at, "the click waits where it was made");
    } else {
      EXPECT_TRUE(e.clicks.empty()) << k;
    }
    // A click that waits or is refused must leave the sketch equal to its copy; the undo and
    // selection checks below apply to splits alone.
    if (!r.splits) {
      EXPECT_EQ(e.sketch, before) << k;
      continue;
    }
    EXPECT_EQ(e.undo_stack.size(), undo + 1) << "one undo step: " << k;
    EXPECT_EQ(e.undo_stack.back(), before) << k;
    ASSERT_EQ(e.selection.size(), 2u) << k;
    // One curve becomes two, and the first piece reuses the old id, so the count rises by one.
    EXPECT_EQ(e.sketch.entities.size(), before.entities.size() + 1) << k;
  }
  // The line's first piece keeps its id and start; the circle became two arcs meeting at the clicks.
  EXPECT_EQ(pointer_line_ends(e.sketch, line).first, (Vec2{0, 40}));
  pointer_expect_near(pointer_line_ends(e.sketch, line).second, {10, 40}, "the cut");
  // The circle's id now names an arc, so the same lookup must give a different kind of entity.
  const auto* arc = e.sketch.entities[a].as<Entity::Arc>();
  ASSERT_NE(arc, nullptr);
  pointer_expect_near(*e.sketch.point(arc->start), {-10, 0}, "from the first click");
  pointer_expect_near(*e.sketch.point(arc->end), {10, 0}, "to the second");
  EXPECT_EQ(e.selection.front(), Selection::entity(a)) << "first piece first";
  // The refused click on the second circle must not have turned it into arcs.
  EXPECT_NE(e.sketch.entities[b].as<Entity::Circle>(), nullptr);
}

// Cutting the 40 mm line at x = 10 leaves a first piece of 10 mm. Its length of 40, its midpoint
// at (20, 0) and its equality with the twin no longer hold, which makes the three removed
// relations; Horizontal still holds and stays.
TEST(EditorSplit, RelationsThatNoLongerApplyAreCounted) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  const std::uint64_t line = s.add_line(0, 0, 40, 0);
  const std::uint64_t twin = s.add_line(0, 20, 40, 20);
  const std::uint64_t middle = s.add_point(20, 0);
  (void)put(s, Constraint::Length{line, 40});
  (void)put(s, Constraint::Midpoint{middle, line});
  (void)put(s, Constraint::Equal{line, twin});
  const std::uint64_t level = put(s, Constraint::Horizontal{line});
  const Sketch before = s;
  const Vec2 at = e.to_screen({10, 0});
  e.split_at(at.x, at.y);
  EXPECT_EQ(e.status, "Split into two · 3 relations removed. Undo restores the complete edit.");
  ASSERT_EQ(e.selection.size(), 2u);
  EXPECT_EQ(e.selection[0], Selection::entity(line));
  // The second piece has a new id, which is read from the selection, where it follows the first
  // piece.
  const std::uint64_t second = e.selection[1].id;
  pointer_expect_near(pointer_line_ends(e.sketch, line).second, {10, 0}, "the first piece ends at the cut");
  pointer_expect_near(pointer_line_ends(e.sketch, second).second, {40, 0}, "the second runs on to the old end");
  EXPECT_TRUE(e.sketch.constraints.contains(level));
  e.undo();
  EXPECT_EQ(e.sketch, before) << "undo restores the complete edit";
}

// Two kinds of refusal are covered: nothing splittable under the pointer, which gives the prompt,
// and a curve that is found but cannot be split there, which gives a reason. Neither may change
// the sketch, the undo stack or the selection.
TEST(EditorSplit, RefusalsLeaveTheSketchAsItWas) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  const std::uint64_t host = s.add_line(0, 0, 40, 0);
  s.linked.insert(host);
  (void)s.add_point(0, 100);
  // A line from a spline's interior control point: without the editor's panels the handle is hidden, so
  // a click just past the line's end finds the line itself.
  e.panels = false;
  // A cubic with four control points takes 4 + 3 + 1 = 8 knots; repeating the end knots four times
  // makes the curve start and end on its outer control points.
  const auto spline =
      testing::must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{100, 0}, {110, 40}, {130, -40}, {140, 0}}));
  // Index 1 is the control point at (110, 40), so the line added next runs from there up to (110,
  // 80).
  const std::uint64_t handle = s.entities[spline].as<Entity::Spline>()->points[1];
  (void)testing::add(s, Entity::Line{handle, s.add_point(110, 80)});
  const std::string prompt = "Split: Shift-click a line, arc or spline where it should split.";
  struct SplitRefusalRow {
    Vec2 at;  // model
    std::string status;
  };
  // The last click, at (110, 38.5), is 1.5 mm below the line's start. That is near enough to pick
  // the line, but its nearest position on the line is the end itself, where a cut would leave an
  // empty piece.
  const std::vector<SplitRefusalRow> rows = {
      {{20, 60}, prompt},
      {{0, 100}, prompt},
      {{20, 0}, "Split rejected: Linked geometry is owned by the host"},
      {{110, 38.5}, "Split rejected: Split point must lie inside the line"},
  };
  for (const SplitRefusalRow& r : rows) {
    const Sketch before = e.sketch;
    const std::size_t undo = e.undo_stack.size();
    const Vec2 at = e.to_screen(r.at);
    e.split_at(at.x, at.y);
    EXPECT_EQ(e.status, r.status);
    EXPECT_EQ(e.sketch, before) << r.status;
    EXPECT_EQ(e.undo_stack.size(), undo) << r.status;
    EXPECT_TRUE(e.selection.empty()) << r.status;
  }
}

// Projects p onto the line through a and b and clamps the result to the segment. For a = (0, 0), b
// = (40, 0) and p = (50, 0), t is 1.25, clamped to 1, which gives a distance of 10 from b. The
// ends must differ, since t divides by the squared length.
double pointer_segment_distance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  const double t = std::clamp((p - a).dot(d) / d.dot(d), 0.0, 1.0);
  return p.distance(a + d * t);
}

TEST(EditorOffset, DistanceFromTheNearestCurveOfTheChain) {
  Editor e = Editor::new_();
  const std::uint64_t line = e.sketch.add_line(0, 0, 40, 0);
  const std::uint64_t circle = e.sketch.add_circle(80, 0, 10);
  const std::uint64_t point = e.sketch.add_point(0, 30);
  // The free point stays in the chain on purpose: if it were measured like a curve, pointers near
  // (0, 30) would give too small a distance.
  const std::vector<std::uint64_t> chain = {point, line, circle};  // a point has no curve
  // Against the plain formulas at random pointers.
  std::mt19937_64 rng(107);
  // The box reaches past both curves, so pointers fall beyond the line's ends as well as inside
  // and outside the circle.
  std::uniform_real_distribution<double> x(-30, 120), y(-40, 40);
  for (int k = 0; k < 200; ++k) {
    const Vec2 q{x(rng), y(rng)};
    // The circle's distance is measured to its rim, so a pointer at its centre is 10 away and not
    // 0.
    const double want = std::min(pointer_segment_distance(q, {0, 0}, {40, 0}), std::abs(q.distance({80, 0}) - 10));
    const Vec2 at = e.to_screen(q);
    const std::optional<double> got = e.offset_distance(chain, at.x, at.y);
    ASSERT_TRUE(got);
    // The tolerance is a quarter of a pixel expressed in model units, so it follows the view's
    // scale.
    EXPECT_NEAR(*got, want, 0.25 / e.scale) << q.x << ", " << q.y;
  }
  const Vec2 far = e.to_screen({20, 7});
  // The chain holds a free point and an id that no entity has. The answer is then no distance at
  // all, which a caller can tell apart from a distance of 0.
  EXPECT_EQ(e.offset_distance(std::vector<std::uint64_t>{point, 999}, far.x, far.y), std::nullopt)
      << "nothing in the chain has a curve";

  // Grid snap rounds to the snap spacing, halves away from zero, unless that gives 0.
  e.grid_snap = true;
  // The expected values below are worked out for a spacing of 5.
  ASSERT_EQ(e.grid.snap_spacing, 5.0);
  struct OffsetSnapRow {
    double away;
    double want;
  };
  // 7.4 is 1.48 steps and rounds to 5, while 7.5 is 1.5 steps and goes up to 10. 12.5 is 2.5 steps
  // and gives 15, where rounding halves to even would give 10. 2.4 and 0.5 round to 0, so they
  // keep their measured value.
  for (const OffsetSnapRow& r : {OffsetSnapRow{7.4, 5}, OffsetSnapRow{2.4, 2.4}, OffsetSnapRow{7.5, 10},
                                 OffsetSnapRow{12.5, 15}, OffsetSnapRow{12.6, 15}, OffsetSnapRow{0.5, 0.5}}) {
    // x = 20 lies within the line's span, so the height above it is the distance itself.
    const Vec2 at = e.to_screen({20, r.away});
    const std::optional<double> got = e.offset_distance(std::vector<std::uint64_t>{line}, at.x, at.y);
    ASSERT_TRUE(got) << r.away;
    EXPECT_NEAR(*got, r.want, 1e-9) << r.away;
  }
}

// A typed value counts only while the step offers a Distance field, and that takes a selected
// entity. The same typed 12.5 is therefore ignored before the selection is made and used after it.
TEST(EditorOffset, ATypedDistanceWinsWhateverThePointer) {
  Editor e = Editor::new_();
  const std::uint64_t line = e.sketch.add_line(0, 0, 40, 0);
  e.set_tool(Tool::Offset);
  e.draw_entry.typed = {12.5};
  const std::vector<std::uint64_t> chain = {line};
  const Vec2 at = e.to_screen({20, 3});
  EXPECT_NEAR(*e.offset_distance(chain, at.x, at.y), 3, 1e-9) << "no Distance field without a selected entity";
  e.selection = {Selection::entity(line)};
  // One pointer is 3 mm from the line and the other far past its start; the typed value must come
  // back exactly for both, with no measuring or rounding.
  for (const Vec2 q : {Vec2{20, 3}, Vec2{-500, 80}}) {
    const Vec2 p = e.to_screen(q);
    EXPECT_EQ(e.offset_distance(chain, p.x, p.y), 12.5) << q.x;
  }
  e.draw_entry.typed.clear();
  EXPECT_NEAR(*e.offset_distance(chain, at.x, at.y), 3, 1e-9) << "nothing typed: measured";
}

// Points shared by several selected items must be listed once, or a stretch would move them twice.
TEST(EditorStretch, PointsOnceInFirstOccurrenceOrder) {
  Editor e = Editor::new_();
  const std::uint64_t first = e.sketch.add_line(0, 0, 10, 0);
  // The binding copies the two ids, so they stay valid when more entities are added below.
  const auto [a, b] = *e.sketch.entities[first].as<Entity::Line>();
  const std::uint64_t c = e.sketch.add_point(10, 10);
  // This line starts at the first line's end point, so the two share b.
  const std::uint64_t second = testing::add(e.sketch, Entity::Line{b, c});
  const std::uint64_t lone = e.sketch.add_point(50, 50);
  struct StretchRow {
    std::vector<Selection> selection;
    std::vector<std::uint64_t> want;
  };
  // Selecting the second line first gives b and c, and then the first line adds just a. In the
  // third row, c is already listed by its own selection, so the second line adds nothing. An id
  // that no entity has contributes no points.
  const std::vector<StretchRow> rows = {
      {{Selection::entity(first), Selection::entity(second)}, {a, b, c}},
      {{Selection::entity(second), Selection::entity(first)}, {b, c, a}},
      {{Selection::point(lone), Selection::entity(first), Selection::point(c), Selection::entity(second)},
       {lone, c, a, b}},
      {{Selection::entity(999)}, {}},
  };
  for (const StretchRow& r : rows) {
    e.selection = r.selection;
    EXPECT_EQ(e.stretch_points(), r.want);
  }
}

// The value fields depend on the tool, the number of clicks made and, for Offset, whether an
// entity is selected. The lists are compared in order, so Width must come before Height.
TEST(EditorDrawValues, FieldsOfEachToolStep) {
  Editor e = Editor::new_();
  const std::uint64_t line = e.sketch.add_line(0, 0, 10, 0);
  struct DrawFieldsRow {
    Tool tool;
    std::size_t clicks;
    bool selected;
    std::vector<DrawValue> want;
  };
  using enum DrawValue;
  // The centre-point arc shows the step by step change: Radius after the first click, Sweep after
  // the second. Calibrating a picture offers Length once both clicks are down.
  const std::vector<DrawFieldsRow> rows = {
      {Tool::Point, 0, false, {X, Y}},
      {Tool::Point, 1, false, {}},
      {Tool::Line, 1, false, {Length, Angle}},
      {Tool::Centerline, 1, false, {Length, Angle}},
      {Tool::Line, 2, false, {}},
      {Tool::Circle, 1, false, {Diameter}},
      {Tool::CenterpointArc, 1, false, {Radius}},
      {Tool::CenterpointArc, 2, false, {Sweep}},
      {Tool::Polygon, 1, false, {Radius}},
      {Tool::Rectangle, 1, false, {Width, Height}},
      {Tool::CalibratePicture, 1, false, {}},
      {Tool::CalibratePicture, 2, false, {Length}},
      {Tool::Offset, 0, false, {}},
      {Tool::Offset, 0, true, {Distance}},
      {Tool::Select, 1, true, {}},
  };
  for (const DrawFieldsRow& r : rows) {
    e.set_tool(r.tool);
    // The anchors are placeholders, since the rows vary just the number of clicks. Clicks and
    // selection are both set afresh in each row, so nothing carries over from the row before.
    e.clicks.assign(r.clicks, snaps::Anchor{});
    e.selection.clear();
    if (r.selected) e.selection = {Selection::entity(line)};
    EXPECT_EQ(e.draw_values(), r.want) << static_cast<int>(r.tool) << " after " << r.clicks;
  }
}

}  // namespace
}  // namespace ombric_sketch::editor
