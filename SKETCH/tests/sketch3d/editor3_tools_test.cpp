// The drawing and editing tools of the 3D sketch editor as press sequences: line chains, centerlines and
// axis relations, the three arcs, splines, points, trim, extend, split and the fillet's bend entry.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editor3_support.hpp"
#include "ombric_sketch/sketch3d/editor.hpp"

namespace sketch3d_editor_tools_test {

using editor3_support::click3;
using ombric_sketch::sketch3d::editor::Command3;
using ombric_sketch::sketch3d::editor::Editor3;
using ombric_sketch::sketch3d::editor::Selection;
using ombric_sketch::sketch3d::editor::SelectionSet;
using ombric_sketch::sketch3d::editor::Target3;
using ombric_sketch::sketch3d::editor::Tool3;
using ombric_sketch::sketch3d::model::Axis3;
using ombric_sketch::sketch3d::model::Constraint3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;
using ombric_sketch::sketch3d::model::Vec3;

// Loaded with the tool chosen, seen from the top: model (x, y) at pixel (128 + x, 128 − y).
Editor3 tool_editor3(const Sketch3& s, Tool3 tool) {
  // The tool is chosen after loading and through the command, as a user would, so the editor goes
  // through the same resets as in a real switch.
  Editor3 e = editor3_support::loaded_top3(s);
  e.command(Command3::Tool{tool});
  return e;
}

// Counts the constraints for which the passed test is true. Taking the test as a parameter lets a
// caller match a whole constraint, ids included.
std::size_t count_of3(const Editor3& e, auto kind_test) {
  std::size_t n = 0;
  for (const auto& [id, c] : e.sketch.constraints) n += kind_test(c) ? 1 : 0;
  return n;
}

TEST(Editor3Tools, LinesChainThroughSharedPointsUntilAPressOnTheEnd) {
  Editor3 e = tool_editor3(Sketch3{}, Tool3::Line);
  // The first press only sets the chain's start. Each later press adds a line from there, so three
  // presses give two lines.
  click3(e, 138, 98);  // A (10, 30)
  EXPECT_TRUE(e.sketch.entities.empty());
  click3(e, 168, 78);   // B (40, 50)
  click3(e, 198, 108);  // C (70, 20)
  ASSERT_EQ(e.sketch.entities.size(), 2U);
  const auto& first = std::get<Entity3::Line>(e.sketch.entities.values[0].kind);
  const auto& second = std::get<Entity3::Line>(e.sketch.entities.values[1].kind);
  // The ids are compared, not the positions: the lines share one stored point, so moving it moves
  // both. That is also why there are three points and not four.
  EXPECT_EQ(first.end, second.start);
  EXPECT_EQ(e.sketch.points.size(), 3U);
  EXPECT_EQ(*e.sketch.point(second.end), (Vec3{70, 20, 0}));
  EXPECT_EQ(e.undo.size(), 2U);
  EXPECT_EQ(e.last_curve, (std::pair{e.sketch.entities.ids[1], second.end}));
  EXPECT_TRUE(e.sketch.construction.empty());
  EXPECT_TRUE(e.sketch.constraints.empty());  // none of them along an axis
  // A press on the chain's own end would give a line of no length. It ends the chain and records
  // no undo step.
  click3(e, 198, 108);                        // on C itself: the chain ends
  EXPECT_FALSE(e.start);
  EXPECT_EQ(e.sketch.entities.size(), 2U);
  EXPECT_EQ(e.undo.size(), 2U);
}

TEST(Editor3Tools, ALineBetweenTwoExistingPointsAddsNoPoint) {
  Sketch3 s;
  const auto p = s.add_point({10, 30, 0}), q = s.add_point({60, 60, 0});
  for (const Tool3 tool : {Tool3::Line, Tool3::Centerline}) {
    Editor3 e = tool_editor3(s, tool);
    // The points lie at pixels (138, 98) and (188, 68), and both presses are one pixel off each
    // way. They must snap to the stored points and use their ids.
    click3(e, 139, 97);
    click3(e, 187, 69);
    ASSERT_EQ(e.sketch.entities.size(), 1U);
    EXPECT_EQ(std::get<Entity3::Line>(e.sketch.entities.values[0].kind), (Entity3::Line{p, q}));
    EXPECT_EQ(e.sketch.points.size(), 2U);
    EXPECT_EQ(e.sketch.construction.contains(e.sketch.entities.ids[0]), tool == Tool3::Centerline);
    // The chain goes on from the existing point q, by id, so a following line would share it.
    EXPECT_EQ(e.start, Target3{Target3::Point{q}});
  }
}

TEST(Editor3Tools, AnEndFoundAlongAnAxisGetsAlongButASnappedEndNone) {
  Sketch3 s;
  const auto base = s.add_point({10, 0, 0});
  const auto above = s.add_point({40, 40, 60});  // straight above (40, 40, 0) in the view
  Editor3 e = Editor3::new_();
  ASSERT_TRUE(e.set_sketch(s));
  e.view = editor3_support::iso_view3();
  e.command(Command3::Tool{Tool3::Line});
  const auto b = *e.view->project({10, 0, 0});
  click3(e, b.first, b.second);
  // A press 40 pixels up is 40 / (2·√(2/3)) = 10·√6 ≈ 24.49 mm along Z. The pixel alone doesn't
  // fix the depth, which is why the axis is needed to place the end.
  click3(e, b.first, b.second - 40);  // +Z is straight up the view, 2·√(2/3) pixels per mm
  ASSERT_EQ(e.sketch.entities.size(), 1U);
  const auto line = e.sketch.entities.ids[0];
  const auto end = std::get<Entity3::Line>(e.sketch.entities.values[0].kind).end;
  const Vec3 at = *e.sketch.point(end);
  EXPECT_NEAR(at.x, 10, 1e-9);
  EXPECT_NEAR(at.y, 0, 1e-9);
  EXPECT_NEAR(at.z, 10 * std::sqrt(6.0), 1e-9);
  EXPECT_EQ(e.sketch.constraints.values, (std::vector<Constraint3>{Constraint3::Along{line, Axis3::Z}}));

  // From (40, 40, 0) up to the stored point above it: snapped, so no relation although it is along Z.
  Editor3 f = Editor3::new_();
  ASSERT_TRUE(f.set_sketch(s));
  f.view = editor3_support::iso_view3();
  f.command(Command3::Tool{Tool3::Line});
  // Both pixels are taken from the projection because the formula for the top view doesn't hold
  // here. No point is stored at the lower position, so the line's start is new, while its end
  // takes the id of the stored point.
  const auto low = *f.view->project({40, 40, 0}), high = *f.view->project({40, 40, 60});
  click3(f, low.first, low.second);
  click3(f, high.first, high.second);
  ASSERT_EQ(f.sketch.entities.size(), 1U);
  EXPECT_EQ(std::get<Entity3::Line>(f.sketch.entities.values[0].kind).end, above);
  EXPECT_TRUE(f.sketch.constraints.empty());
  (void)base;
}

TEST(Editor3Tools, ACenterpointArcEndLandsOnTheCircle) {
  Editor3 e = tool_editor3(Sketch3{}, Tool3::CenterpointArc);
  click3(e, 158, 98);  // centre (30, 30)
  click3(e, 168, 98);  // start (40, 30), radius 10
  EXPECT_EQ(e.points.size(), 2U);
  // The press is 20 from the centre but the radius was fixed at 10 by the second pick. The third
  // pick gives just the direction, so the end is pulled back to (30, 40).
  click3(e, 158, 78);  // (30, 50): twice as far, a quarter turn on
  ASSERT_EQ(e.sketch.entities.size(), 1U);
  EXPECT_TRUE(e.points.empty());
  const auto arc = e.sketch.arc(e.sketch.entities.ids[0]).value();
  EXPECT_EQ(arc.centre, (Vec3{30, 30, 0}));
  EXPECT_EQ(arc.start, (Vec3{40, 30, 0}));
  EXPECT_NEAR(arc.end.x, 30, 1e-9);
  EXPECT_NEAR(arc.end.y, 40, 1e-9);
  // The normal points at the viewer, so the quarter turn runs counter-clockwise as seen from the
  // top.
  EXPECT_NEAR(arc.normal.z, 1, 1e-12);
  EXPECT_EQ(e.last_curve->first, e.sketch.entities.ids[0]);
  EXPECT_EQ(e.undo.size(), 1U);

  // An end pick on the centre builds nothing and keeps the two picks.
  click3(e, 98, 98);
  click3(e, 108, 98);
  click3(e, 98, 98);
  EXPECT_EQ(e.points.size(), 2U);
  EXPECT_EQ(e.sketch.entities.size(), 1U);
}

TEST(Editor3Tools, ThreeCollinearPicksAddNothingAndKeepTwo) {
  Editor3 e = tool_editor3(Sketch3{}, Tool3::ThreePointArc);
  click3(e, 138, 98);
  click3(e, 168, 98);
  // The first two picks are the ends and the third is a point to pass through. At (25, 30) it lies
  // on the chord itself, and no circle runs through three points on a line. Nothing may be stored,
  // and the two ends stay for another try.
  click3(e, 153, 98);
  EXPECT_TRUE(e.sketch.entities.empty());
  EXPECT_TRUE(e.sketch.points.empty());
  EXPECT_EQ(e.points.size(), 2U);
  click3(e, 153, 83);  // (25, 45): through it, above the chord
  ASSERT_EQ(e.sketch.entities.size(), 1U);
  EXPECT_TRUE(e.points.empty());
  EXPECT_EQ(e.sketch.points.size(), 3U);  // the centre and both ends; the third pick leaves none
  const auto arc = e.sketch.arc(e.sketch.entities.ids[0]).value();
  // The ends (10, 30) and (40, 30) put the centre on x = 25. With (25, 45) on the arc, it falls at
  // (25, 30) with radius 15.
  EXPECT_NEAR(arc.centre.x, 25, 1e-9);
  EXPECT_NEAR(arc.centre.distance(arc.start), arc.centre.distance({25, 45, 0}), 1e-9);
  EXPECT_NEAR(arc.centre.distance(arc.end), arc.centre.distance(arc.start), 1e-9);
}

TEST(Editor3Tools, TangentArcsContinueChains) {
  Editor3 e = tool_editor3(Sketch3{}, Tool3::Line);
  click3(e, 138, 128);  // (10, 0)
  click3(e, 168, 118);  // (40, 10)
  const auto line = e.sketch.entities.ids[0];
  const auto joint = std::get<Entity3::Line>(e.sketch.entities.values[0].kind).end;
  // The switch keeps the chain, so the arc needs one press: its start is the line's end and its
  // starting direction comes from the line.
  e.command(Command3::Tool{Tool3::TangentArc});
  click3(e, 188, 88);  // (60, 40)
  ASSERT_EQ(e.sketch.entities.size(), 2U);
  const auto arc_id = e.sketch.entities.ids[1];
  const Entity3::Arc arc = std::get<Entity3::Arc>(e.sketch.entities.values[1].kind);
  EXPECT_EQ(arc.start, joint);
  EXPECT_EQ(count_of3(e,
                      [&](const Constraint3& c) {
                        return c == Constraint3{Constraint3::Tangent{line, arc_id}};
                      }),
            1U);
  EXPECT_EQ(e.last_curve, (std::pair{arc_id, arc.end}));
  EXPECT_EQ(e.start, Target3{Target3::Point{arc.end}});
  // The arc leaves the line along its direction.
  const auto dir = e.sketch.end_direction(arc_id, arc.start).value();
  // The line runs along (30, 10). This is the cross product with that direction, which is zero
  // when the two are parallel.
  EXPECT_NEAR(dir.x * 10 - dir.y * 30, 0.0, 1e-6);
  // Back to Line: the chain goes on from the arc's end.
  e.command(Command3::Tool{Tool3::Line});
  click3(e, 208, 68);
  EXPECT_EQ(std::get<Entity3::Line>(e.sketch.entities.values[2].kind).start, arc.end);
}

TEST(Editor3Tools, ATangentArcFirstPressOnALineStartContinuesFromIt) {
  Sketch3 s;
  const auto a = s.add_point({10, 0, 0}), b = s.add_point({40, 0, 0});
  const auto line = s.add_entity(Entity3::Line{a, b}).value();
  Editor3 e = tool_editor3(s, Tool3::TangentArc);
  click3(e, 60, 60);  // nothing near: still nothing to continue from
  EXPECT_FALSE(e.last_curve);
  // One pixel beside point a. The press picks the line and its start point as what to continue
  // from and adds nothing to the sketch; the next press builds the arc.
  click3(e, 139, 128);
  EXPECT_EQ(e.last_curve, (std::pair{line, a}));
  EXPECT_EQ(e.sketch.entities.size(), 1U);
  click3(e, 108, 108);  // (−20, 20)
  ASSERT_EQ(e.sketch.entities.size(), 2U);
  EXPECT_EQ(std::get<Entity3::Arc>(e.sketch.entities.values[1].kind).start, a);
}

TEST(Editor3Tools, SplinePointsAndAPressOnTheLastPickFinishes) {
  Editor3 e = tool_editor3(Sketch3{}, Tool3::Spline);
  click3(e, 138, 128);
  click3(e, 148, 118);
  click3(e, 158, 128);
  EXPECT_EQ(e.points.size(), 3U);
  EXPECT_TRUE(e.sketch.entities.empty());
  // The same pixel as the third pick, so it finishes the spline and isn't taken as a fourth point,
  // which would coincide with the third.
  click3(e, 158, 128);
  EXPECT_TRUE(e.points.empty());
  ASSERT_EQ(e.sketch.entities.size(), 1U);
  EXPECT_TRUE(std::holds_alternative<Entity3::Spline>(e.sketch.entities.values[0].kind));
  EXPECT_EQ(e.undo.size(), 1U);

  e.command(Command3::Tool{Tool3::Point});
  const std::size_t before = e.sketch.points.size();
  click3(e, 60, 60);
  EXPECT_EQ(e.sketch.points.size(), before + 1);
  // Pixel (60, 60) is x = 60 − 128 and y = 128 − 60 in the model.
  EXPECT_EQ(*e.sketch.point(e.sketch.points.ids.back()), (Vec3{-68, 68, 0}));
  click3(e, 60, 60);    // on the point just made
  click3(e, 128, 128);  // on the origin
  EXPECT_EQ(e.sketch.points.size(), before + 1);
  // One step for the spline and one for the point. The presses on the existing point and on the
  // origin add neither a point nor a step.
  EXPECT_EQ(e.undo.size(), 2U);
}

TEST(Editor3Tools, TrimExtendAndSplitUnderThePointer) {
  Sketch3 s;
  const auto a = s.add_point({0, 0, 0}), b = s.add_point({40, 0, 0});
  const auto level = s.add_entity(Entity3::Line{a, b}).value();  // y = 128, x 128..168
  const auto c = s.add_point({60, -20, 0}), d = s.add_point({60, 20, 0});
  s.add_entity(Entity3::Line{c, d}).value();  // x = 188
  const auto o = s.add_point({-40, 40, 0}), p = s.add_point({-30, 40, 0}), q = s.add_point({-40, 50, 0});
  const auto arc = s.add_entity(Entity3::Arc{o, p, q, {0, 0, 1}}).value();

  const auto linked =
      s.set_linked(3, ombric_sketch::sketch3d::linked::LinkedGeometry3::Edge{
                          ombric_sketch::sketch3d::linked::LinkedGeometry3::Edge::Line{{-60, -40, 0}, {-20, -40, 0}}});
  ASSERT_TRUE(linked);  // y = 168, x 68..108

  // One press on a fresh copy of the sketch with its four entities: whether it changes anything,
  // the message it leaves and the number of entities afterwards.
  struct EditRow3 {
    const char* name;
    Tool3 tool;
    double x, y;
    bool changed;
    std::optional<std::string> message;
    std::size_t entities;
  };
  // The arc is pressed at (−33, 47), about 9.9 from its centre and so next to its radius of 10. A
  // line crossed by nothing is trimmed away whole, which leaves three entities; a split leaves
  // five. A press over nothing is no error and gives no message.
  const EditRow3 rows[] = {
      {"extend the level line to the upright", Tool3::Extend, 160, 128, true, std::nullopt, 4},
      {"extend an arc", Tool3::Extend, 95, 81, false, "Extend works on lines", 4},
      {"extend with nothing ahead", Tool3::Extend, 188, 112, false, "Nothing to extend to", 4},
      {"trim a linked line", Tool3::Trim, 88, 168, false, "Linked geometry cannot be trimmed; unlink it first", 4},
      {"trim a line crossed by nothing", Tool3::Trim, 188, 118, true, std::nullopt, 3},
      {"split the upright", Tool3::Split, 188, 118, true, std::nullopt, 5},
      {"trim over nothing", Tool3::Trim, 60, 200, false, std::nullopt, 4},
  };
  for (const EditRow3& row : rows) {
    SCOPED_TRACE(row.name);
    Editor3 e = tool_editor3(s, row.tool);
    // Selection and hover are planted so that their handling shows: a change empties the
    // selection, while a refused press leaves it alone.
    e.selection = {Selection::entity(level)};
    e.hover = Selection::entity(level);
    click3(e, row.x, row.y);
    EXPECT_EQ(e.sketch != s, row.changed);
    EXPECT_EQ(e.undo.size(), row.changed ? 1U : 0U);
    EXPECT_EQ(e.message, row.message);
    EXPECT_EQ(e.selection.empty(), row.changed);
    if (row.tool == Tool3::Extend && row.changed) {
      // Extending moves the line's own end point from x = 40 to the upright at x = 60, under the
      // same id.
      EXPECT_EQ(*e.sketch.point(b), (Vec3{60, 0, 0}));
    }
    EXPECT_EQ(e.sketch.entities.size(), row.entities);
  }
  (void)arc;

  // With the crossing line in place, trimming the level line's piece past it is taken.
  Sketch3 crossing = s;
  const auto e1 = crossing.add_point({20, -20, 0}), e2 = crossing.add_point({20, 20, 0});
  crossing.add_entity(Entity3::Line{e1, e2}).value();
  Editor3 e = tool_editor3(crossing, Tool3::Trim);
  // The press is at (32, 0), between the crossing at x = 20 and the end at x = 40, so that piece
  // is removed and the line keeps its id. The larger x is checked because the order of the two
  // ends doesn't matter.
  click3(e, 160, 128);
  EXPECT_FALSE(e.message);
  EXPECT_NE(e.sketch, crossing);
  const auto kept = e.sketch.line(level).value();
  EXPECT_NEAR(std::max(kept.first.x, kept.second.x), 20, 1e-9);
}

TEST(Editor3Tools, AFilletPressOpensTheBendEntryOnlyAtASharpCorner) {
  Sketch3 s;
  const auto a = s.add_point({0, 0, 0}), b = s.add_point({40, 0, 0}), c = s.add_point({40, 40, 0});
  s.add_entity(Entity3::Line{a, b}).value();
  s.add_entity(Entity3::Line{b, c}).value();
  Editor3 e = tool_editor3(s, Tool3::Fillet);
  // Just one line ends here, so there is no corner to round, and the message says what to click. A
  // press over nothing clears that message and adds none.
  click3(e, 128, 128);  // the lone end of the first line (and the origin)
  EXPECT_FALSE(e.dimension_entry);
  EXPECT_EQ(e.message, "Click a sharp corner between two lines");
  click3(e, 60, 60);  // nothing near
  EXPECT_FALSE(e.message);
  click3(e, 168, 128);
  ASSERT_TRUE(e.dimension_entry);
  EXPECT_TRUE(e.dimension_entry->bend);
  EXPECT_EQ(e.dimension_entry->at, (Vec3{40, 0, 0}));
  // The press also selects the corner point, so the selection names the corner the entry is for.
  EXPECT_EQ(e.selection, SelectionSet{Selection::point(b)});
  EXPECT_FALSE(e.message);
}

}  // namespace sketch3d_editor_tools_test
