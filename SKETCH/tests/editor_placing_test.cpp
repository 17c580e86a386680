// Placing drawn geometry: shapes from their clicks, refusals that leave everything as it was, typed
// values turned into relations and dimensions, and the undo step each placement makes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;

// A free anchor carries a position but no snap target, so clicks made with it tie the shape to no
// existing geometry.
Anchor placing_free(double x, double y) { return Anchor{Anchor::Free{}, {x, y}}; }

// Places the positions one by one as unsnapped clicks.
void placing_clicks(Editor& e, const std::vector<Vec2>& at) {
  for (const Vec2 p : at) e.place(Anchor{Anchor::Free{}, p});
}

// Ids come out in the order the later sketch stores them. Callers rely on this when they take the
// first entry or cut the list to its leading sides.
std::vector<std::uint64_t> placing_new_entities(const Sketch& before, const Sketch& after) {
  std::vector<std::uint64_t> out;
  for (const std::uint64_t id : after.entities.ids)
    if (!before.entities.contains(id)) out.push_back(id);
  return out;
}

// Copies the constraints of one kind in stored order, so results can be compared directly with an
// expected list.
template <class K>
std::vector<K> placing_constraints_of(const Sketch& s) {
  std::vector<K> out;
  for (const Constraint& c : s.constraints.values)
    if (const K* k = c.as<K>()) out.push_back(*k);
  return out;
}

void placing_near(Vec2 got, Vec2 want, const std::string& why) {
  EXPECT_NEAR(got.x, want.x, 1e-6) << why;
  EXPECT_NEAR(got.y, want.y, 1e-6) << why;
}

// The curve count covers what the row's check receives. Construction helpers that some tools add
// on top are accounted for in the loop, which also removes them before calling the check.
struct PlacingShapeRow {
  Tool tool;
  std::vector<Vec2> clicks;
  std::size_t curves;  // entities the shape adds
  std::string status;
  // Checks the solved shape against the clicks by plain geometry.
  std::function<void(const Sketch&, const std::vector<std::uint64_t>&)> check;
};

TEST(EditorPlace, ShapesFromTheirClicks) {
  const std::string shape = "Shape created. Dimension it, or make it construction geometry.";
  // The wanted radius is captured by value because the returned check runs long after this call
  // has ended. The count of arcs matters: without it, a shape with no arcs would pass.
  const auto radius_of_arcs = [](double want) {
    return [want](const Sketch& s, const std::vector<std::uint64_t>& made) {
      std::size_t arcs = 0;
      for (const std::uint64_t id : made) {
        if (s.entities[id].as<Entity::Arc>() == nullptr) continue;
        ++arcs;
        EXPECT_NEAR(s.round(id)->second, want, 1e-6);
      }
      EXPECT_EQ(arcs, 2U);
    };
  };
  // Every position in `on` lies on the one round curve made.
  const auto through = [](std::vector<Vec2> on) {
    // Captured by value for the same reason: the parameter is gone once the outer lambda returns.
    return [on](const Sketch& s, const std::vector<std::uint64_t>& made) {
      ASSERT_EQ(made.size(), 1U);
      const auto round = s.round(made[0]);
      ASSERT_TRUE(round);
      for (const Vec2 p : on) EXPECT_NEAR(round->first.distance(p), round->second, 1e-6);
    };
  };
  // Each check takes its numbers from the clicks. For the straight slot the third click lies 3
  // from the axis, giving end arcs of radius 3; for the centre slot it lies 2 away.
  const std::vector<PlacingShapeRow> rows = {
      {Tool::StraightSlot, {{0, 0}, {10, 0}, {5, 3}}, 4, shape, radius_of_arcs(3.0)},
      {Tool::CenterSlot, {{0, 0}, {10, 0}, {5, 2}}, 4, shape, radius_of_arcs(2.0)},
      {Tool::ArcSlot, {{0, 0}, {20, 0}, {0, 20}, {23, 0}}, 4, shape,
       [](const Sketch& s, const std::vector<std::uint64_t>& made) {
         // Width 2·|23 − 20| about the centre arc of radius 20: sides at 17 and 23.
         std::vector<double> radii;
         // Reading a radius from every entity needs all four to be round. Sorted, they are 3, 3,
         // 17 and 23: the two end caps, then the two sides, so the first is a cap and the last the
         // outer side.
         for (const std::uint64_t id : made) radii.push_back(s.round(id)->second);
         std::ranges::sort(radii);
         EXPECT_NEAR(radii.front(), 3.0, 1e-6);
         EXPECT_NEAR(radii.back(), 23.0, 1e-6);
       }},
      {Tool::Rectangle, {{5, 5}, {25, 15}}, 4, shape,
       [](const Sketch& s, const std::vector<std::uint64_t>& made) {
         // Opposite corners (5, 5) and (25, 15) give sides of 20 and 10, so 2 · (20 + 10) = 60.
         double perimeter = 0.0;
         for (const std::uint64_t id : made) perimeter += *s.measure(id);
         EXPECT_NEAR(perimeter, 60.0, 1e-6);
       }},
      {Tool::CenterRectangle, {{10, 10}, {14, 13}}, 4, shape,
       [](const Sketch& s, const std::vector<std::uint64_t>& made) {
         // The second click is a corner 4 and 3 away from the centre, which are half the sides.
         double perimeter = 0.0;
         for (const std::uint64_t id : made) perimeter += *s.measure(id);
         EXPECT_NEAR(perimeter, 28.0, 1e-6) << "8 by 6 about the centre; the diagonals are not returned";
       }},
      {Tool::ThreePointRectangle, {{0, 5}, {10, 5}, {3, 9}}, 4, shape,
       [](const Sketch& s, const std::vector<std::uint64_t>& made) {
         // The first two clicks give a base of 10. The third adds only its distance from that
         // base, 9 - 5 = 4, so 2 · (10 + 4) = 28; its x position has no effect.
         double perimeter = 0.0;
         for (const std::uint64_t id : made) perimeter += *s.measure(id);
         EXPECT_NEAR(perimeter, 28.0, 1e-6);
       }},
      {Tool::Parallelogram, {{0, 5}, {10, 5}, {13, 9}}, 4, shape,
       [](const Sketch& s, const std::vector<std::uint64_t>& made) {
         // Here the third click is itself a corner: from (10, 5) to (13, 9) is a side of length 5,
         // so 2 · (10 + 5) = 30.
         double perimeter = 0.0;
         for (const std::uint64_t id : made) perimeter += *s.measure(id);
         EXPECT_NEAR(perimeter, 30.0, 1e-6);
       }},
      {Tool::ThreePointCenterRectangle, {{10, 10}, {15, 10}, {12, 13}}, 4, shape,
       [](const Sketch& s, const std::vector<std::uint64_t>& made) {
         // The second click is the middle of a side, 5 from the centre, and the third lies 3 from
         // the centre line, so the sides are 10 and 6.
         double perimeter = 0.0;
         for (const std::uint64_t id : made) perimeter += *s.measure(id);
         EXPECT_NEAR(perimeter, 32.0, 1e-6) << "10 by 6";
       }},
      {Tool::Polygon, {{10, 10}, {20, 10}}, 7, shape,
       [](const Sketch& s, const std::vector<std::uint64_t>& made) {
         // Six inscribed edges of 10 mm on a construction guide circle.
         std::size_t edges = 0;
         // An edge of a regular hexagon is as long as the radius of the circle around it, so both
         // the edges and the guide circle measure 10. The circle is part of the count of 7 for
         // this row.
         for (const std::uint64_t id : made) {
           if (s.entities[id].as<Entity::Circle>() != nullptr) {
             EXPECT_TRUE(s.construction.contains(id));
             EXPECT_NEAR(s.round(id)->second, 10.0, 1e-6);
           } else {
             ++edges;
             EXPECT_NEAR(*s.measure(id), 10.0, 1e-6);
           }
         }
         EXPECT_EQ(edges, 6U);
       }},
      {Tool::ThreePointArc, {{10, 0}, {0, 10}, {7.0710678118654755, 7.0710678118654755}}, 1, shape,
       through({{10, 0}, {0, 10}})},
      {Tool::ThreePointCircle, {{10, 0}, {0, 10}, {-10, 0}}, 1, shape, through({{0, -10}})},
      {Tool::CenterpointArc, {{0, 0}, {10, 0}, {0, 20}}, 1, "Arc created. Select geometry to add constraints.",
       [](const Sketch& s, const std::vector<std::uint64_t>& made) {
         // The second click sets the radius to 10. The third is 20 from the centre, so only its
         // direction counts and the arc ends at (0, 10).
         const auto* arc = s.entities[made[0]].as<Entity::Arc>();
         ASSERT_NE(arc, nullptr);
         placing_near(*s.point(arc->start), {10, 0}, "start");
         placing_near(*s.point(arc->end), {0, 10}, "end: the third click brought onto the circle");
       }},
      {Tool::Circle, {{5, 5}, {8, 9}}, 1, "Circle created. Select geometry to add constraints.", through({{8, 9}})},
      {Tool::Ellipse, {{0, 0}, {10, 0}, {3, 4}}, 1, "Ellipse created. Select geometry to add constraints.",
       [](const Sketch& s, const std::vector<std::uint64_t>& made) {
         const auto el = s.ellipse(made[0]);
         ASSERT_TRUE(el);
         // The third click gives the minor semi-axis as its distance from the major axis, 4. The
         // ellipse does not pass through the click; that would need about 4.19.
         EXPECT_NEAR(el->minor, 4.0, 1e-9);
         placing_near(el->axis, {10, 0}, "major axis");
       }},
      {Tool::PartialEllipse, {{0, 0}, {10, 0}, {3, 4}, {10, 0}, {-5, -2}}, 1,
       "Partial ellipse created. Select geometry to add constraints.",
       [](const Sketch& s, const std::vector<std::uint64_t>& made) {
         // The range is measured in the ellipse's parameter, not as a plain angle. The last click
         // (-5, -2), divided by the semi-axes 10 and 4, is (-0.5, -0.5), which gives 5π/4; its
         // plain angle would be only about 202°.
         const auto range = s.ellipse_range(s.entities[made[0]]);
         ASSERT_TRUE(range);
         EXPECT_NEAR(range->first, 0.0, 1e-9);
         EXPECT_NEAR(range->second, 5.0 * std::numbers::pi / 4.0, 1e-9);
       }},
  };
  for (const PlacingShapeRow& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.tool));
    Editor e = Editor::new_();
    e.set_tool(row.tool);
    const Sketch before = e.sketch;
    // Stops one short of the end, so that the final click, the only one allowed to change the
    // sketch, is placed and checked separately.
    for (std::size_t k = 0; k + 1 < row.clicks.size(); ++k) {
      e.place(placing_free(row.clicks[k].x, row.clicks[k].y));
      EXPECT_EQ(e.sketch, before) << "nothing is built before the last click";
    }
    e.place(placing_free(row.clicks.back().x, row.clicks.back().y));
    EXPECT_EQ(e.status, row.status);
    EXPECT_TRUE(e.clicks.empty());
    // Nothing was typed and nothing snapped, so the new shape must still be free to move.
    EXPECT_EQ(e.report.status, solver::SolveStatus::UnderConstrained);
    const std::vector<std::uint64_t> made = placing_new_entities(before, e.sketch);
    // Both centre rectangles add two diagonals, making 6 entities. The centre slot and the arc
    // slot each add one centre curve, making 5. The straight slot has no such helper.
    ASSERT_EQ(made.size(), row.curves + (row.tool == Tool::CenterRectangle || row.tool == Tool::ThreePointCenterRectangle ? 2 : 0) +
                               (row.tool == Tool::CenterSlot ? 1 : 0) + (row.tool == Tool::ArcSlot ? 1 : 0));
    std::vector<std::uint64_t> returned = made;
    // Relies on the four sides being stored before the diagonals. The slots are filtered by the
    // construction flag instead; the polygon keeps its construction circle, as its check expects
    // it.
    if (row.tool == Tool::CenterRectangle || row.tool == Tool::ThreePointCenterRectangle) returned.resize(4);
    if (row.tool == Tool::CenterSlot || row.tool == Tool::ArcSlot) {
      std::erase_if(returned, [&](std::uint64_t id) { return e.sketch.construction.contains(id); });
    }
    row.check(e.sketch, returned);
    ASSERT_EQ(e.undo_stack.size(), 1U) << "one undo step";
    // Comparing the entire sketch shows that the one step also takes back the points, relations
    // and construction marks that came with the shape.
    e.undo();
    EXPECT_EQ(e.sketch, before);
  }
}

TEST(EditorPlace, PromptsBetweenClicks) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Rectangle);
  e.place(placing_free(1, 1));
  EXPECT_EQ(e.status, "Click, or type Width / Height (Tab next field, Enter places).");
  // Switching tools in the middle of a gesture drops the earlier click, so the next one counts as
  // the first and prompts for the radius.
  e.set_tool(Tool::CenterpointArc);
  e.place(placing_free(1, 1));
  EXPECT_EQ(e.status, "Click, or type Radius (Tab next field, Enter places).");
  e.place(placing_free(5, 1));
  EXPECT_EQ(e.status, "Click, or type Sweep (Tab next field, Enter places).");
  // A step without fields leaves the status alone.
  e.set_tool(Tool::ThreePointArc);
  // A marker that no prompt would write, so any change of status between the clicks shows up.
  e.status = "kept";
  e.place(placing_free(1, 1));
  e.place(placing_free(5, 1));
  EXPECT_EQ(e.status, "kept");
  // The arc tool before it had two clicks as well. Finding two and not four confirms that they
  // were dropped on the switch.
  EXPECT_EQ(e.clicks.size(), 2U);
}

TEST(EditorPlace, RefusalsLeaveEverythingAsItWas) {
  // In each row only the last click is refused, so the clicks left are always one fewer than the
  // clicks given. The flag tells refusals that also leave a record in the editor from those that
  // only set the status.
  struct Refused {
    Tool tool;
    std::vector<Anchor> clicks;
    std::string status;
    std::size_t clicks_left;
    bool refusal;  // a refusal record of kind 2
  };
  // A distance of 5e-7 is treated as zero size. An arc's third click at (20, 0) has the same
  // direction as its start. One on the centre has no direction at all and is ignored, so the
  // prompt from the second click still stands. The ellipse's third click lies on the major axis,
  // which makes the minor semi-axis zero.
  const std::vector<Refused> rows = {
      {Tool::Line, {placing_free(5, 5), placing_free(5 + 5e-7, 5)}, "Choose a different point; size must be greater than zero.", 1, false},
      {Tool::Circle, {placing_free(5, 5), placing_free(5, 5)}, "Choose a different point; size must be greater than zero.", 1, false},
      {Tool::CenterpointArc, {placing_free(0, 0), placing_free(10, 0), placing_free(20, 0)},
       "An arc needs distinct start and end angles.", 2, false},
      {Tool::CenterpointArc, {placing_free(0, 0), placing_free(10, 0), placing_free(0, 0)},
       "Click, or type Sweep (Tab next field, Enter places).", 2, false},
      {Tool::TangentArc, {placing_free(0, 5), placing_free(10, 5)}, "Start a tangent arc on the end of a line or arc", 1, true},
      {Tool::Rectangle, {placing_free(0, 5), placing_free(10, 5)}, "Rectangle needs nonzero finite width and height", 1, true},
      {Tool::ThreePointArc, {placing_free(0, 5), placing_free(10, 5), placing_free(20, 5)},
       "Arc needs three points not in a line", 2, true},
      {Tool::Ellipse, {placing_free(0, 5), placing_free(10, 5), placing_free(20, 5)},
       "Ellipse semi-axes must be positive", 2, false},
  };
  for (const Refused& row : rows) {
    SCOPED_TRACE(row.status);
    // The circle gives the sketch some content, so that a refusal that emptied or rebuilt it would
    // be noticed.
    Sketch s;
    (void)s.add_circle(40, 40, 5);
    Editor e = testing::editor_over(s);
    e.set_tool(row.tool);
    e.status = "untouched";
    const Editor before = e;
    for (const Anchor& a : row.clicks) e.place(a);
    EXPECT_EQ(e.status, row.status);
    EXPECT_EQ(e.sketch, before.sketch);
    EXPECT_EQ(e.undo_stack, before.undo_stack);
    EXPECT_EQ(e.revision, before.revision);
    ASSERT_EQ(e.clicks.size(), row.clicks_left);
    for (std::size_t k = 0; k < row.clicks_left; ++k) EXPECT_EQ(e.clicks[k], row.clicks[k]) << "the earlier clicks stay";
    if (row.refusal) {
      ASSERT_TRUE(e.refusal);
      // The record repeats the status text, so the two must be kept in step.
      EXPECT_EQ(*e.refusal, (Refusal{row.status, {}, RefusalKind::Placement}));
    } else {
      EXPECT_FALSE(e.refusal);
    }
  }
}

TEST(EditorPlace, TangentArcStartsOnALineOrArcEnd) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 20, 0);
  const std::uint64_t circle = s.add_circle(50, 50, 5);
  const std::uint64_t end = s.entities[line].as<Entity::Line>()->end;
  const std::uint64_t centre = s.entities[circle].as<Entity::Circle>()->center;
  Editor e = testing::editor_over(s);
  e.set_tool(Tool::TangentArc);

  // The anchor does name a real sketch point, so the refusal rests on what the point belongs to
  // and not on a missing snap.
  e.place(Anchor{Anchor::Center{centre}, {50, 50}});
  e.place(placing_free(60, 60));
  EXPECT_EQ(e.status, "Start a tangent arc on the end of a line or arc") << "a circle's centre is no end";
  EXPECT_EQ(e.sketch, s);
  // A refused placement keeps its first click. Without clearing it, the next click would be taken
  // as the second one.
  e.clicks.clear();

  e.place(Anchor{Anchor::Point{end}, {20, 0}});
  e.place(placing_free(30, 10));
  EXPECT_EQ(e.status, "Shape created. Dimension it, or make it construction geometry.");
  const std::vector<std::uint64_t> made = placing_new_entities(s, e.sketch);
  ASSERT_EQ(made.size(), 1U);
  const auto* arc = e.sketch.entities[made[0]].as<Entity::Arc>();
  ASSERT_NE(arc, nullptr);
  // Tangent to the line at (20, 0): the centre lies straight above or below the line's end.
  const Vec2 c = *e.sketch.point(arc->center);
  // The line is horizontal, so the radius at the tangent point is vertical. Through (30, 10) this
  // gives a centre at (20, 10) and a radius of 10.
  EXPECT_NEAR(c.x, 20.0, 1e-6);
  EXPECT_EQ(placing_constraints_of<Constraint::Tangent>(e.sketch).size(), 1U);
}

TEST(EditorPlace, ARectangleTheSolverCannotMeetLeavesNoTrace) {
  // Two corners held on fixed points 10 mm apart while a width of 20 is typed.
  Sketch s;
  const std::uint64_t a = s.add_point(0, 10);
  const std::uint64_t b = s.add_point(10, 20);
  (void)testing::must(s.add_constraint(Constraint::Fixed{a, 0, 10}));
  (void)testing::must(s.add_constraint(Constraint::Fixed{b, 10, 20}));
  Editor e = testing::editor_over(s);
  e.set_tool(Tool::Rectangle);
  const Editor before = e;
  e.place(Anchor{Anchor::Point{a}, {0, 10}});
  // Set between the clicks because Width and Height belong to the step after the first corner. The
  // corners are held 10 apart in x, which contradicts a width of 20.
  e.draw_entry.typed = {20.0, std::nullopt};
  e.place(Anchor{Anchor::Point{b}, {10, 20}});
  EXPECT_EQ(e.sketch, before.sketch);
  EXPECT_EQ(e.report, before.report);
  EXPECT_EQ(e.undo_stack, before.undo_stack);
  // Differs from the refusals of bad clicks, which keep the earlier ones: when the solver fails,
  // the gesture ends and the next attempt starts from its first click.
  EXPECT_TRUE(e.clicks.empty());
  // The wording of the failure is left open. What matters is that it is reported and that the
  // record carries the same text.
  EXPECT_NE(e.status, before.status);
  ASSERT_TRUE(e.refusal);
  EXPECT_EQ(*e.refusal, (Refusal{e.status, {}, RefusalKind::Placement}));

  // Without the typed width the same clicks place it, held on both points.
  e.place(Anchor{Anchor::Point{a}, {0, 10}});
  e.place(Anchor{Anchor::Point{b}, {10, 20}});
  EXPECT_EQ(e.status, "Shape created. Dimension it, or make it construction geometry.");
  std::size_t coincident = 0;
  // Counts relations that name a fixed point as their second member, so it depends on the existing
  // point being stored there and the new corner first.
  for (const auto& c : placing_constraints_of<Constraint::Coincident>(e.sketch)) coincident += (c.b == a || c.b == b) ? 1 : 0;
  EXPECT_EQ(coincident, 2U);
}

TEST(EditorPlace, PointToolTypedCoordinates) {
  using Want = std::function<std::vector<Constraint>(std::uint64_t)>;
  struct PointRow {
    std::vector<std::optional<double>> typed;  // X, Y
    Vec2 at;
    Want want;  // of the new point's id
  };
  // A typed zero becomes an alignment with the origin and not a distance of zero. Distances are
  // stored without sign, so -12 gives 12 and the side is kept by where the point was placed. An
  // empty field adds nothing.
  const std::vector<PointRow> rows = {
      {{0.0, std::nullopt}, {0, 7}, [](std::uint64_t p) { return std::vector<Constraint>{Constraint::VerticalPoints{0, p}}; }},
      {{-12.0, std::nullopt}, {-12, 7},
       [](std::uint64_t p) { return std::vector<Constraint>{Constraint::HorizontalDistance{0, p, 12.0}}; }},
      {{std::nullopt, 0.0}, {4, 0}, [](std::uint64_t p) { return std::vector<Constraint>{Constraint::HorizontalPoints{0, p}}; }},
      {{3.0, -5.0}, {3, -5},
       [](std::uint64_t p) {
         return std::vector<Constraint>{Constraint::HorizontalDistance{0, p, 3.0}, Constraint::VerticalDistance{0, p, 5.0}};
       }},
      {{}, {3, 4}, [](std::uint64_t) { return std::vector<Constraint>{}; }},
  };
  for (const PointRow& row : rows) {
    Editor e = Editor::new_();
    e.set_tool(Tool::Point);
    e.draw_entry.typed = row.typed;
    // The click already agrees with the typed values, so the solver has nothing to move and the
    // test is about which relations are added.
    e.place(placing_free(row.at.x, row.at.y));
    EXPECT_EQ(e.status, "Point placed. Click to place another.");
    // The origin is addressed as id 0 in the relations but is not counted among the points, so the
    // new point is the only one.
    ASSERT_EQ(e.sketch.points.size(), 1U);
    EXPECT_EQ(e.sketch.constraints.values, row.want(e.sketch.points.ids.front()));
    EXPECT_EQ(e.undo_stack.size(), 1U);
    EXPECT_TRUE(e.clicks.empty());
  }
}

TEST(EditorPoint, SnapsAndRefusals) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 20, 0);
  Editor e = testing::editor_over(s);
  e.set_tool(Tool::Point);
  e.place(Anchor{Anchor::OnCurve{line}, {10, 0}});
  EXPECT_EQ(e.status, "Point placed. Click to place another.");
  // Relies on ids being stored in order of creation, which puts the new point after the line's two
  // ends.
  const std::uint64_t point = e.sketch.points.ids.back();
  EXPECT_EQ(placing_constraints_of<Constraint::OnLine>(e.sketch),
            (std::vector<Constraint::OnLine>{{point, line}}));

  // A snap to a point that is not there fails the whole placement.
  const Editor before = e;
  // The new point itself could be made, but its relation to the missing one cannot. Neither may
  // remain, and no undo step may be recorded.
  e.place(Anchor{Anchor::Point{999}, {5, 5}});
  EXPECT_NE(e.status, "Point placed. Click to place another.");
  EXPECT_EQ(e.sketch, before.sketch);
  EXPECT_EQ(e.undo_stack, before.undo_stack);
}

TEST(EditorPlace, HeldValuesReachTheLastClick) {
  Editor e = Editor::new_();
  e.set_tool(Tool::CenterpointArc);
  e.place(placing_free(0, 0));
  e.draw_entry.typed = {15.0};  // the radius, typed before the second click
  e.place(placing_free(10, 0));
  // Finishing a step moves its typed values, now labelled with their meaning, into the held list
  // and empties the fields for the next step. Otherwise 15 would be read as the sweep.
  EXPECT_EQ(e.draw_entry.held, (std::vector<std::pair<draw_input::DrawValue, double>>{{draw_input::DrawValue::Radius, 15.0}}));
  EXPECT_TRUE(e.draw_entry.typed.empty());
  // The clicks lie 10 and 20 from the centre, yet the arc gets radius 15: the held value overrides
  // both, and this click only gives the direction of the end.
  e.place(placing_free(0, 20));
  ASSERT_EQ(e.status, "Arc created. Select geometry to add constraints.");
  // The editor began empty, so comparing with an empty sketch lists everything it made.
  const std::vector<std::uint64_t> made = placing_new_entities(Sketch{}, e.sketch);
  ASSERT_EQ(made.size(), 1U);
  EXPECT_EQ(placing_constraints_of<Constraint::Radius>(e.sketch), (std::vector<Constraint::Radius>{{made[0], 15.0}}));
  EXPECT_NEAR(e.sketch.round(made[0])->second, 15.0, 1e-7);
  // Once the shape is placed, held values have to be gone as well, or the next shape would inherit
  // this radius.
  EXPECT_EQ(e.draw_entry, draw_input::DrawState{});
}

TEST(EditorPlace, ConstructionAndMirror) {
  Editor e = Editor::new_();
  e.construction_mode = true;
  e.set_tool(Tool::Rectangle);
  placing_clicks(e, {{5, 5}, {15, 10}});
  for (const std::uint64_t id : e.sketch.entities.ids) EXPECT_TRUE(e.sketch.construction.contains(id));

  Editor c = Editor::new_();
  c.set_tool(Tool::Centerline);
  placing_clicks(c, {{5, 5}, {15, 10}});
  // Compares the first 19 characters only, so the rest of the prompt may vary.
  EXPECT_EQ(c.status.substr(0, 19), "Click the next poin");
  ASSERT_EQ(c.sketch.entities.size(), 1U);
  EXPECT_TRUE(c.sketch.construction.contains(c.sketch.entities.ids.front())) << "a centerline is construction";

  // With Dynamic Mirror on, the mirrored copy comes within the same undo step.
  Sketch s;
  const std::uint64_t axis = s.add_line(0, -50, 0, 50);
  Editor m = testing::editor_over(s);
  // Takes the id of the axis line. The axis runs along x = 0, well away from the circle at (10,
  // 10), so the mirrored copy is a separate entity.
  m.dynamic_mirror = axis;
  m.set_tool(Tool::Circle);
  placing_clicks(m, {{10, 10}, {13, 10}});
  // The axis, the circle and its mirrored copy. One undo must then remove both circles and leave
  // the axis.
  EXPECT_EQ(m.sketch.entities.size(), 3U);
  EXPECT_EQ(m.undo_stack.size(), 1U);
  m.undo();
  EXPECT_EQ(m.sketch, s);
}

TEST(EditorPlace, LandingsOnHostGeometry) {
  Editor e = Editor::new_();
  e.host_snaps.points = {{30, 40}};
  e.set_tool(Tool::Circle);
  // The anchor names the first host point by its default index, which is why the landing is
  // expected to target point 0.
  e.place(Anchor{Anchor::HostPoint{}, {30, 40}});
  e.place(placing_free(35, 40));
  // Only the snapped centre lands on the host; the free second click adds no landing. Each landing
  // pairs the host target with the id of the sketch point placed there.
  const std::vector<host::Landing> landed = e.take_host_landings();
  ASSERT_EQ(landed.size(), 1U);
  EXPECT_EQ(landed[0].target, host::LandingTarget{host::LandingTarget::Point{0}});
  EXPECT_EQ(e.sketch.point(landed[0].point), (Vec2{30, 40}));
}

TEST(EditorRoundCentre, ByEntityKind) {
  Sketch s;
  const std::uint64_t circle = s.add_circle(1, 2, 3);
  const std::uint64_t arc = s.add_arc(0, 0, 5, 0, 0, 5);
  const std::uint64_t line = s.add_line(0, 0, 5, 5);
  const std::uint64_t ellipse = testing::must(s.add_ellipse({0, 0}, {10, 0}, 4));
  const Editor e = testing::editor_over(s);
  EXPECT_EQ(e.round_centre(circle), s.entities[circle].as<Entity::Circle>()->center);
  EXPECT_EQ(e.round_centre(arc), s.entities[arc].as<Entity::Arc>()->center);
  EXPECT_EQ(e.round_centre(line), std::nullopt);
  // An ellipse is built about a centre too, but it does not count as round. An unknown id is
  // answered the same way, with no value, so callers need not check the id first.
  EXPECT_EQ(e.round_centre(ellipse), std::nullopt);
  EXPECT_EQ(e.round_centre(9999), std::nullopt);
}

TEST(EditorPlace, ClicksNeededByTool) {
  // The counts agree with the clicks used to place the same shapes above. Select also answers 2,
  // so a 2 does not prove that a tool draws anything.
  const std::vector<std::pair<Tool, std::size_t>> rows = {
      {Tool::Line, 2},          {Tool::Centerline, 2},      {Tool::Circle, 2},
      {Tool::CenterpointArc, 3}, {Tool::PartialEllipse, 5}, {Tool::ArcSlot, 4},
      {Tool::Point, 1},         {Tool::TangentArc, 2},      {Tool::ThreePointCircle, 3},
      {Tool::Spline, 2},        {Tool::Select, 2},          {Tool::VerticalOrdinate, 2},
  };
  for (const auto& [tool, n] : rows) EXPECT_EQ(clicks_needed(tool), n) << static_cast<int>(tool);
}

}  // namespace
}  // namespace ombric_sketch::editor
